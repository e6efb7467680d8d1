#include "update/apply/ApplyUpdate.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "common/Utils.h"
#include "update/SignatureTestSupport.h"
#include "update/apply/TreeSwap.h"
#include "update/apply/UpdateStatus.h"
#include "update/TrialRecord.h"

namespace zent::apply {
namespace {

using namespace zent::testing;
namespace fs = std::filesystem;

TEST(ApplyRules, TheHelperTakesNoArgumentOrOneOfItsWords) {
  EXPECT_EQ(RequestOf({}), Request::Install);
  EXPECT_EQ(RequestOf({"roll-back"}), Request::RollBack);
  EXPECT_EQ(RequestOf({"trial-start"}), Request::TrialStart);
  EXPECT_EQ(RequestOf({"trial-waiting"}), Request::TrialWaiting);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {""}, {"--help"}, {"/tmp/evil.exe"}, {"/SILENT", "/DIR=/"}, {"roll-back", "7.0.0.1"}, {"ROLL-BACK"}, {"trial-"}, {"trial-start", "x"}})
    EXPECT_EQ(RequestOf(args), Request::Refused) << args.size();
}

// A machine in a temporary folder: the package folders, root's work folder, the key folder,
// the state folder of the highest installed version and an installed program, everything
// owned by whoever runs the tests.
class ApplyMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    paths_.mainFolder = root_ + "Temp/ExeBuf/";
    paths_.fallbackFolder = root_ + "Temp/ExeBuf_O/";
    paths_.workFolder = root_ + "apply/";
    paths_.keyFolder = root_ + "update-keys/";
    paths_.installFolder = root_ + "bin";
    paths_.installedProgram = root_ + "bin/Lumo7Browser";
    paths_.markFolder = root_ + "state/";
    mark_ = paths_.markFolder + kVersionMarkName;
    fs::create_directories(paths_.markFolder);
    fs::create_directories(paths_.mainFolder);
    fs::create_directories(paths_.fallbackFolder);
    WriteFile(paths_.keyFolder + "vendor.pub", FormatPublicKey(vendor_.pub));
    // A program of a few kilobytes: the cases copy, sign and hash it many times.
    self_ = ReadFile(std::string(ZENT_TEST_DATA_DIR) + "/version_fixture.exe");
    WriteFile(paths_.installedProgram, Restamped(self_, 7, 0, 0, 5));
    me_ = ::geteuid();
  }

  int Apply() {
    ran_.clear();
    log_.clear();
    return ApplyUpdate(paths_, me_, [&](const std::string& installer, const std::string& folder) {
      ran_ = installer + " -> " + folder;
      ranBytes_ = ReadFile(installer);
      ranExecutable_ = ::access(installer.c_str(), X_OK) == 0;
      Install(installer, folder, [] {});
      return installerCode_;
    }, [&](const std::string& line) { log_ += line + "\n"; });
  }

  // What the installer puts into `folder`: the program, a new library, and a file the old
  // version had gets new contents; `step` is called between the files. As the real installer,
  // it writes each file beside its place and renames it over the old one. A failing installer
  // (installerCode_ not 0) stops halfway.
  void Install(const std::string& installer, const std::string& folder, const std::function<void()>& step) {
    auto put = [&](const std::string& name, const std::string& bytes) {
      WriteFile(folder + "/.new", bytes);
      fs::create_directories(fs::path(folder + "/" + name).parent_path());
      fs::rename(folder + "/.new", folder + "/" + name);
    };
    put("lib/new.so", "new library");
    step();
    if (installerCode_ != 0) return;
    put("lib/shared.so", "shared library, new");
    step();
    put("Lumo7Browser", ReadFile(installer));
  }

  // An installed tree as the package leaves it: the program, libraries, a link and a folder
  // with modes of their own.
  void MakeOldTree() {
    fs::remove_all(paths_.installFolder);
    WriteFile(paths_.installedProgram, Restamped(self_, 7, 0, 0, 5));
    fs::permissions(paths_.installedProgram, fs::perms(0755));
    WriteFile(paths_.installFolder + "/lib/old-only.so", "old library");
    WriteFile(paths_.installFolder + "/lib/shared.so", "shared library, old");
    fs::permissions(paths_.installFolder + "/lib", fs::perms(0711));
    fs::create_symlink("/var/log/lumo7browser", paths_.installFolder + "/Logs");
  }

  // Runs `work` in a child process that is killed with SIGKILL, as by a power cut, at the
  // `stop`-th call of the step it is given; true when the work got to its end first.
  static bool RunKilledAtStep(int stop, const std::function<void(const std::function<void()>& step)>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
      int steps = 0;
      work([&] {
        if (++steps == stop) ::raise(SIGKILL);
      });
      ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) ADD_FAILURE() << "the child could not be run";
    return WIFEXITED(status);
  }

  // Every entry below `folder` with its kind and mode, and its contents' hash (or link target).
  static std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
      struct stat st {};
      ::lstat(it->path().c_str(), &st);
      std::string what = std::to_string(st.st_mode) + " ";
      if (S_ISLNK(st.st_mode)) what += "-> " + fs::read_symlink(it->path()).string();
      else if (S_ISREG(st.st_mode)) what += std::to_string(std::hash<std::string>{}(ReadFile(it->path())));
      tree[it->path().lexically_relative(folder).string()] = what;
    }
    return tree;
  }
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(paths_.workFolder)) names.push_back(e.path().filename().string());
    return names;
  }

  std::string Mark() { return fs::exists(mark_) ? ReadFile(mark_) : "(none)"; }

  std::string root_, self_, log_, ran_, ranBytes_, mark_;
  bool ranExecutable_ = false;
  int installerCode_ = 0;
  uint32_t me_ = 0;
  ApplyPaths paths_;
  KeyPair vendor_, stranger_;
};

TEST_F(ApplyMachine, ANewerSignedPackageIsInstalledFromRootsCopy) {
  const std::string package = paths_.mainFolder + "DO2_U_7.0.0.6.exe";
  WriteSigned(package, Restamped(self_, 7, 0, 0, 6), vendor_);
  installerCode_ = 2;  // what the installer answers is the helper's answer
  EXPECT_EQ(Apply(), 2) << log_;
  // The copy has no name anybody could reach; the installer writes beside the installed tree.
  ASSERT_EQ(ran_.rfind("/proc/" + std::to_string(::getpid()) + "/fd/", 0), 0u) << ran_;
  EXPECT_TRUE(ran_.ends_with(" -> " + StagedTreeOf(paths_.installFolder))) << ran_;
  EXPECT_EQ(ranBytes_, ReadFile(package));
  EXPECT_TRUE(ranExecutable_);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{}) << "the copy is removed";
  EXPECT_EQ(fs::status(paths_.workFolder).permissions(), fs::perms::owner_all);
  EXPECT_NE(log_.find("signature valid (key " + paths_.keyFolder + "vendor.pub)"), std::string::npos) << log_;
  EXPECT_NE(log_.find("installing version 7.0.0.6 over 7.0.0.5"), std::string::npos) << log_;
  EXPECT_EQ(Mark(), "(none)") << "raised only after an install that succeeded";
}

TEST_F(ApplyMachine, TheMainPackageComesBeforeTheFallbackOne) {
  WriteSigned(paths_.fallbackFolder + "LumoBrowserUpdate_a.exe", Restamped(self_, 7, 0, 0, 7), vendor_);
  EXPECT_EQ(ChoosePackage(paths_), paths_.fallbackFolder + "LumoBrowserUpdate_a.exe");
  WriteFile(paths_.mainFolder + "LumoBrowserUpdate_b.exe", "wrong prefix for this folder");
  WriteFile(paths_.mainFolder + "DO2_U_c.txt", "not an .exe");
  EXPECT_EQ(ChoosePackage(paths_), paths_.fallbackFolder + "LumoBrowserUpdate_a.exe");
  WriteSigned(paths_.mainFolder + "DO2_U_d.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  EXPECT_EQ(ChoosePackage(paths_), paths_.mainFolder + "DO2_U_d.exe");
  EXPECT_EQ(Apply(), 0) << log_;
  EXPECT_NE(log_.find("installing version 7.0.0.6"), std::string::npos) << log_;
  EXPECT_EQ(Mark(), "7.0.0.6\n");
}

// The program was set back to 7.0.0.5 by hand after 7.0.0.8 had been installed: a captured
// 7.0.0.7 or 7.0.0.8, validly signed, must not come back; anything above the mark may.
TEST_F(ApplyMachine, NothingUpToTheHighestVersionEverInstalledIsInstalledAgain) {
  const std::string package = paths_.mainFolder + "DO2_U_x.exe";
  struct Case {
    const char* name;
    const char* mark;  // nullptr: none
    uint16_t offered;  // 7.0.0.<offered>, installed is 7.0.0.5
    int installerCode;
    int code;
    bool ran;
    const char* says;
    const char* markAfter;
  };
  const Case cases[] = {
      {"below the mark", "7.0.0.8\n", 7, 0, kApplyRefused, false,
       "refused: package version 7.0.0.7 is not newer than 7.0.0.8, the highest version installed before",
       "7.0.0.8\n"},
      {"the mark itself", "7.0.0.8\n", 8, 0, kApplyRefused, false, "is not newer than 7.0.0.8", "7.0.0.8\n"},
      {"above the mark", "7.0.0.8\n", 9, 0, 0, true, "highest installed version: 7.0.0.9", "7.0.0.9\n"},
      {"above the mark, installer failed", "7.0.0.8\n", 9, 3, 3, true, "exit code 3", "7.0.0.8\n"},
      {"mark below the installed version", "7.0.0.1\n", 6, 0, 0, true, "installing version 7.0.0.6", "7.0.0.6\n"},
      {"no mark, older", nullptr, 4, 0, kApplyRefused, false, "is older than the installed 7.0.0.5", "(none)"},
      {"no mark, newer", nullptr, 6, 0, 0, true, "highest installed version: 7.0.0.6", "7.0.0.6\n"},
      {"garbled mark, newer than installed", "0x7\n", 6, 0, 0, true,
       "version mark not usable, the installed version counts: " , "7.0.0.6\n"},
      {"garbled mark, equal to installed", "\n", 5, 0, kApplyNothingToDo, false, "holds no version", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(mark_);
    if (c.mark) WriteFile(mark_, c.mark);
    WriteFile(paths_.installedProgram, Restamped(self_, 7, 0, 0, 5));
    WriteSigned(package, Restamped(self_, 7, 0, 0, c.offered), vendor_);
    installerCode_ = c.installerCode;
    EXPECT_EQ(Apply(), c.code) << log_;
    EXPECT_EQ(ran_ != "", c.ran);
    EXPECT_NE(log_.find(c.says), std::string::npos) << log_;
    EXPECT_EQ(Mark(), c.markAfter);
  }
}

TEST_F(ApplyMachine, AnInstallWhoseMarkCannotBeWrittenIsStillReported) {
  WriteSigned(paths_.mainFolder + "DO2_U_x.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  fs::create_directories(mark_ + "/in-the-way");  // a folder where the file belongs
  EXPECT_EQ(Apply(), 0) << log_;
  EXPECT_NE(ran_, "");
  EXPECT_NE(log_.find("installed, but the highest installed version could not be raised to 7.0.0.6"),
            std::string::npos) << log_;
}

// The mark is written as root: never in a folder someone else could change.
TEST_F(ApplyMachine, TheMarksFolderMustBeOnlyOurs) {
  WriteSigned(paths_.mainFolder + "DO2_U_x.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  fs::permissions(paths_.markFolder, fs::perms(0775));
  EXPECT_EQ(Apply(), kApplyRefused);
  EXPECT_EQ(ran_, "");
  EXPECT_NE(log_.find("refused: version mark folder " + root_ + "state: writable by group or others"),
            std::string::npos) << log_;
  fs::permissions(paths_.markFolder, fs::perms(0755));
}

TEST_F(ApplyMachine, RefusedPackagesRunNothing) {
  const std::string package = paths_.mainFolder + "DO2_U_x.exe";
  struct Case {
    const char* name;
    std::function<void()> make;
    int code;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"none", [] {}, kApplyRefused, "no update package"},
      {"unsigned", [&] { WriteFile(package, Restamped(self_, 7, 0, 0, 6)); }, kApplyRefused, "unsigned"},
      {"untrusted key", [&] { WriteSigned(package, Restamped(self_, 7, 0, 0, 6), stranger_); }, kApplyRefused,
       "signed with an unknown key or damaged"},
      {"older", [&] { WriteSigned(package, Restamped(self_, 7, 0, 0, 4), vendor_); }, kApplyRefused,
       "refused: package version 7.0.0.4 is older than the installed 7.0.0.5"},
      {"same", [&] { WriteSigned(package, Restamped(self_, 7, 0, 0, 5), vendor_); }, kApplyNothingToDo,
       "already installed: nothing to do"},
      {"no version", [&] { WriteSigned(package, "#!/bin/sh\necho signed but no program\n", vendor_); },
       kApplyRefused, "version unreadable"},
      {"a link to a signed package",
       [&] {
         WriteSigned(root_ + "elsewhere.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
         fs::create_symlink(root_ + "elsewhere.exe", package);
       },
       kApplyRefused, "a link, not a file"},
  };
  for (const auto& c : cases) {
    fs::remove(package);
    c.make();
    EXPECT_EQ(Apply(), c.code) << c.name << "\n" << log_;
    EXPECT_EQ(ran_, "") << c.name;
    EXPECT_NE(log_.find(c.says), std::string::npos) << c.name << "\n" << log_;
    if (fs::exists(paths_.workFolder)) {
      EXPECT_EQ(WorkFiles(), std::vector<std::string>{}) << c.name;
    }
  }
}

TEST_F(ApplyMachine, TheInstalledProgramsVersionMustBeReadable) {
  WriteSigned(paths_.mainFolder + "DO2_U_x.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  fs::remove(paths_.installedProgram);
  EXPECT_EQ(Apply(), kApplyRefused);
  EXPECT_NE(log_.find("version unreadable (installed \"\""), std::string::npos) << log_;
}

TEST_F(ApplyMachine, TheWorkFolderMustBeOnlyOurs) {
  EXPECT_EQ(PrepareWorkFolder(paths_.workFolder, me_), "");
  EXPECT_EQ(fs::status(paths_.workFolder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(PrepareWorkFolder(paths_.workFolder, me_), "") << "an existing good folder is used";
  EXPECT_NE(PrepareWorkFolder(paths_.workFolder, me_ + 1).find("owned by uid"), std::string::npos);

  fs::permissions(paths_.workFolder, fs::perms(0750));
  EXPECT_NE(PrepareWorkFolder(paths_.workFolder, me_).find("mode 0750, not 0700"), std::string::npos);
  fs::remove(paths_.workFolder);

  fs::create_directory(root_ + "real");
  fs::permissions(root_ + "real", fs::perms(0700));
  fs::create_directory_symlink(root_ + "real", root_ + "apply");
  EXPECT_NE(PrepareWorkFolder(paths_.workFolder, me_).find("a link, not a folder"), std::string::npos);
  fs::remove(root_ + "apply");

  // A parent the group may write: the work folder could be renamed away under us.
  fs::permissions(root_, fs::perms(0775));
  const std::string why = PrepareWorkFolder(paths_.workFolder, me_);
  EXPECT_NE(why.find("writable by group or others"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(paths_.workFolder));
  WriteSigned(paths_.mainFolder + "DO2_U_x.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  EXPECT_EQ(Apply(), kApplyRefused);
  EXPECT_EQ(ran_, "");
  fs::permissions(root_, fs::perms(0755));
}

// A run that was ended leaves its copy behind; the next run removes it before anything else.
TEST_F(ApplyMachine, ACopyLeftByAnEndedRunIsRemoved) {
  ASSERT_EQ(PrepareWorkFolder(paths_.workFolder, me_), "");
  WriteFile(paths_.workFolder + "copy-Ab12Cd", std::string(4096, 'x'));
  WriteFile(paths_.workFolder + "highest-installed-version", "7.0.0.5");  // not a copy: kept
  EXPECT_EQ(Apply(), kApplyRefused) << "there is no package";
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"highest-installed-version"});
  EXPECT_NE(log_.find("removed copy-Ab12Cd left by an ended run"), std::string::npos) << log_;
}

// Two members starting the helper at once: the runs follow each other, never overlap, and the
// second finds the version the first installed.
TEST_F(ApplyMachine, TwoRunsAtOnceFollowEachOther) {
  WriteSigned(paths_.mainFolder + "DO2_U_x.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  std::atomic<int> inside{0}, most{0};
  std::string logs[2];
  auto run = [&](int n) {
    return ApplyUpdate(paths_, me_, [&](const std::string& installer, const std::string& folder) {
      most = std::max(most.load(), ++inside);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      WriteFile(folder + "/.new", ReadFile(installer));  // the install itself
      fs::rename(folder + "/.new", folder + "/Lumo7Browser");
      --inside;
      return 0;
    }, [&logs, n](const std::string& line) { logs[n] += line + "\n"; });
  };
  int codes[2] = {-1, -1};
  {
    std::jthread a([&] { codes[0] = run(0); });
    std::jthread b([&] { codes[1] = run(1); });
  }
  EXPECT_EQ(codes[0], 0) << logs[0];
  EXPECT_EQ(codes[1], 0) << logs[1];
  EXPECT_EQ(most.load(), 1) << "the installs overlapped";
  EXPECT_NE((logs[0] + logs[1]).find("7.0.0.6 is already installed: nothing to do"), std::string::npos)
      << logs[0] << logs[1];
}

// The installer writes a mirror of the installed tree, which replaces the installed one only
// once it succeeded: the files the package does not bring, the links and the modes stay; a
// failing installer leaves the installed tree as it was and nothing beside it.
TEST_F(ApplyMachine, TheNewTreeReplacesTheOldOneWholeAndOnlyWhenTheInstallerSucceeded) {
  MakeOldTree();
  const auto oldTree = Tree(paths_.installFolder);
  WriteSigned(paths_.mainFolder + "DO2_U_x.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  installerCode_ = 4;
  EXPECT_EQ(Apply(), 4) << log_;
  EXPECT_EQ(Tree(paths_.installFolder), oldTree);
  EXPECT_FALSE(fs::exists(fs::symlink_status(StagedTreeOf(paths_.installFolder))));
  EXPECT_FALSE(fs::exists(PreviousTreeOf(paths_.installFolder)));

  installerCode_ = 0;
  EXPECT_EQ(Apply(), 0) << log_;
  auto after = Tree(paths_.installFolder);
  const auto hashed = [](const std::string& bytes) { return std::to_string(std::hash<std::string>{}(bytes)); };
  EXPECT_TRUE(after.at("lib/new.so").ends_with(" " + hashed("new library")));
  EXPECT_TRUE(after.at("lib/shared.so").ends_with(" " + hashed("shared library, new")));
  EXPECT_TRUE(after.at("Lumo7Browser").ends_with(" " + hashed(ReadFile(paths_.mainFolder + "DO2_U_x.exe"))));
  for (const char* changed : {"lib/new.so", "lib/shared.so", "Lumo7Browser"}) after.erase(changed);
  auto untouched = oldTree;
  for (const char* changed : {"lib/shared.so", "Lumo7Browser"}) untouched.erase(changed);
  EXPECT_EQ(after, untouched) << "what the package does not bring stays as it was";
  EXPECT_EQ(fs::status(paths_.installFolder + "/lib").permissions(), fs::perms(0711));
  EXPECT_FALSE(fs::exists(fs::symlink_status(StagedTreeOf(paths_.installFolder))));
  EXPECT_NE(log_.find("new tree in place"), std::string::npos) << log_;
  EXPECT_EQ(Tree(PreviousTreeOf(paths_.installFolder)), oldTree) << "the replaced tree is kept whole";
  const TrialReading trial = ReadTrialRecord(paths_.markFolder);
  ASSERT_EQ(trial.kind, TrialReading::Kind::Read) << trial.problem;
  EXPECT_EQ(trial.record.state, TrialState::Open);
  EXPECT_EQ(trial.record.version, "7.0.0.6");
  EXPECT_EQ(trial.record.previous, "7.0.0.5");
  EXPECT_NE(log_.find("version 7.0.0.6 is on trial; 7.0.0.5 is kept to go back to"), std::string::npos) << log_;
}

// A member may ask for the previous version only while the installed one is on trial and the
// kept tree is the version the trial keeps; the version rolled back from never comes back.
TEST_F(ApplyMachine, AMemberMayRollBackOnlyTheUpdateOnTrial) {
  const std::string package = paths_.mainFolder + "DO2_U_x.exe";
  struct Case {
    const char* name;
    std::function<void()> spoil;  // after the install, before the request
    int code;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"on trial", [] {}, 0, "rolled back from 7.0.0.6 to 7.0.0.5"},
      {"no trial record", [&] { fs::remove(paths_.markFolder + kTrialRecordName); }, kApplyRefused,
       "no update is on trial"},
      {"committed",
       [&] {
         TrialRecord r = ReadTrialRecord(paths_.markFolder).record;
         r.state = TrialState::Committed;
         ASSERT_FALSE(WriteTrialRecord(paths_.markFolder, r));
       },
       kApplyRefused, "no update is on trial"},
      {"truncated record",
       [&] {
         const std::string text = ReadFile(paths_.markFolder + kTrialRecordName);
         WriteFile(paths_.markFolder + kTrialRecordName, text.substr(0, text.size() / 2));
       },
       kApplyRefused, "the trial record does not read"},
      {"a newer format", [&] { WriteFile(paths_.markFolder + kTrialRecordName, "format=2\nstate=trial\n"); },
       kApplyRefused, "format 2, this helper reads format 1"},
      {"another version on trial",
       [&] {
         TrialRecord r = ReadTrialRecord(paths_.markFolder).record;
         r.version = "7.0.0.9";
         ASSERT_FALSE(WriteTrialRecord(paths_.markFolder, r));
       },
       kApplyRefused, "the installed version is not 7.0.0.9"},
      {"kept tree removed", [&] { fs::remove_all(PreviousTreeOf(paths_.installFolder)); }, kApplyRefused,
       "the kept tree is not version 7.0.0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeOldTree();
    const auto oldTree = Tree(paths_.installFolder);
    fs::remove_all(PreviousTreeOf(paths_.installFolder));
    fs::remove_all(paths_.markFolder);
    fs::create_directories(paths_.markFolder);
    WriteSigned(package, Restamped(self_, 7, 0, 0, 6), vendor_);
    ASSERT_EQ(Apply(), 0) << log_;
    const auto newTree = Tree(paths_.installFolder);
    c.spoil();
    std::string said;
    EXPECT_EQ(RollBackOnRequest(paths_, me_, [&](const std::string& line) { said += line + "\n"; }), c.code) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(Tree(paths_.installFolder), c.code == 0 ? oldTree : newTree);
    if (c.code != 0) continue;
    EXPECT_EQ(ReadTrialRecord(paths_.markFolder).record.state, TrialState::RolledBack);
    EXPECT_FALSE(fs::exists(PreviousTreeOf(paths_.installFolder)));
    // The same package again: above the installed version, but not above the highest installed.
    EXPECT_EQ(Apply(), kApplyRefused) << log_;
    EXPECT_NE(log_.find("is not newer than 7.0.0.6, the highest version installed before"), std::string::npos) << log_;
    EXPECT_EQ(RollBackOnRequest(paths_, me_, [](const std::string&) {}), kApplyRefused) << "no second rollback";
  }
}

// The power cut at every step: a run ended by SIGKILL right after each line it reports, and
// between the installer's files, leaves the installed tree the old one or the new one, whole,
// never a mix; the next run removes what the ended one left and installs.
TEST_F(ApplyMachine, ARunEndedAtAnyStepLeavesOneWholeTreeAndTheNextRunFinishes) {
  const std::string package = paths_.mainFolder + "DO2_U_x.exe";
  WriteSigned(package, Restamped(self_, 7, 0, 0, 6), vendor_);
  MakeOldTree();
  const auto oldTree = Tree(paths_.installFolder);
  ASSERT_EQ(Apply(), 0) << log_;
  const auto newTree = Tree(paths_.installFolder);
  ASSERT_NE(newTree, oldTree);

  bool ranToTheEnd = false;
  for (int stop = 1; !ranToTheEnd && stop < 60; ++stop) {
    SCOPED_TRACE("ended at step " + std::to_string(stop));
    MakeOldTree();
    fs::remove_all(PreviousTreeOf(paths_.installFolder));
    fs::remove_all(paths_.markFolder);
    fs::create_directories(paths_.markFolder);
    ranToTheEnd = RunKilledAtStep(stop, [&](const std::function<void()>& step) {
      ApplyUpdate(paths_, me_, [&](const std::string& installer, const std::string& folder) {
        Install(installer, folder, step);
        return 0;
      }, [&](const std::string&) { step(); });
    });
    const auto after = Tree(paths_.installFolder);
    EXPECT_TRUE(after == oldTree || after == newTree) << "a mix of the old and the new tree";

    EXPECT_EQ(Apply(), 0) << log_;
    EXPECT_EQ(Tree(paths_.installFolder), newTree) << log_;
    EXPECT_FALSE(fs::exists(fs::symlink_status(StagedTreeOf(paths_.installFolder))));
    EXPECT_EQ(Tree(PreviousTreeOf(paths_.installFolder)), oldTree) << "the replaced tree is kept";
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
  }
  EXPECT_TRUE(ranToTheEnd) << "the run never got to its end";
}

// The kiosk session's reports drive the trial through the helper: three failed starts put the
// kept version back; after that the trial is over and reports change nothing.
TEST_F(ApplyMachine, ThreeFailedStartsRollTheUpdateBackAndThenNothingCounts) {
  MakeOldTree();
  const auto oldTree = Tree(paths_.installFolder);
  WriteSigned(paths_.mainFolder + "DO2_U_x.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  ASSERT_EQ(Apply(), 0) << log_;
  const auto newTree = Tree(paths_.installFolder);
  std::string said;
  const auto tell = [&](Request r, int64_t now) {
    return ReportToTrial(paths_, me_, r, now, TrialRules{}, [&](const std::string& l) { said += l + "\n"; });
  };
  for (int start = 0; start < 3; ++start) {
    EXPECT_EQ(tell(Request::TrialStart, 100 * start), 0) << said;
    EXPECT_EQ(Tree(paths_.installFolder), newTree) << "still on trial after " << start << " errors";
    EXPECT_EQ(tell(Request::TrialFailed, 100 * start + 1), kTrialErrorCounted) << said;
  }
  EXPECT_EQ(Tree(paths_.installFolder), oldTree) << said;
  const TrialReading trial = ReadTrialRecord(paths_.markFolder);
  EXPECT_EQ(trial.record.state, TrialState::RolledBack);
  EXPECT_EQ(trial.record.errors, 3);
  // What the help desk sees.
  const UpdateStatus status = ReadUpdateStatus(paths_);
  EXPECT_EQ(status.failed, std::vector<std::string>{"7.0.0.6"});
  const std::string text = StatusText(status);
  for (const char* line : {"installed version:   7.0.0.5\n", "kept version:        (none)\n",
                           "highest installed:   7.0.0.6\n", "update trial:        rolled-back, 7.0.0.6 over 7.0.0.5\n",
                           "  attempts 3, errors 3, refunds 0, waiting 0 s\n", "failed versions:     7.0.0.6\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  const std::string json = StatusJson(status);
  EXPECT_NE(json.find("\"failed\": [\n    \"7.0.0.6\"\n  ]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"state\": \"rolled-back\""), std::string::npos) << json;
  EXPECT_NE(said.find("rolled back from 7.0.0.6 to 7.0.0.5 (error 3 of 3: the program ended by a signal or with a "
                      "failure code); 7.0.0.6 is never installed again"),
            std::string::npos) << said;
  // The previous version is never on trial: its failures roll nothing anywhere.
  for (Request r : {Request::TrialStart, Request::TrialFailed, Request::TrialGood})
    EXPECT_EQ(tell(r, 1000), kApplyNothingToDo);
  EXPECT_EQ(Tree(paths_.installFolder), oldTree);
}

TEST_F(ApplyMachine, RootSetsTheHealthTimeInTheSessionsSettings) {
  const std::string file = root_ + "default-lumo7browser";
  EXPECT_EQ(ReadTrialRules(file).healthSeconds, 300) << "no file: five minutes";
  WriteFile(file, "LUMO7_MAX_RESTARTS=5\nLUMO7_TRIAL_HEALTH_SECONDS=\"20\"\nLUMO7_TRIAL_WINDOW_SECONDS=30\n");
  fs::permissions(file, fs::perms(0644));
  EXPECT_EQ(ReadTrialRules(file).healthSeconds, 20);
  EXPECT_EQ(ReadTrialRules(file).windowSeconds, 30);
  EXPECT_EQ(ReadTrialRules(file).reportSeconds, 60) << "not set: once a minute";
  WriteFile(file, "LUMO7_TRIAL_REPORT_SECONDS=5\nLUMO7_TRIAL_WINDOW_SECONDS=86401\n");
  EXPECT_EQ(ReadTrialRules(file).reportSeconds, 5);
  EXPECT_EQ(ReadTrialRules(file).windowSeconds, 90) << "more than a day";
  WriteFile(file, "LUMO7_TRIAL_HEALTH_SECONDS=0\n");
  EXPECT_EQ(ReadTrialRules(file).healthSeconds, 300) << "not a usable time";
  WriteFile(file, "LUMO7_TRIAL_HEALTH_SECONDS=20\n");
  fs::permissions(file, fs::perms(0664));
  EXPECT_EQ(ReadTrialRules(file).healthSeconds, 300) << "a file the group may write sets nothing";
}

// A rollback ended at any step leaves the new tree or the previous one whole; the next run
// settles what it left without ever putting the tree rolled back from in place again.
TEST_F(ApplyMachine, ARollBackEndedAtAnyStepLeavesOneWholeTreeAndNeverRollsForward) {
  WriteSigned(paths_.mainFolder + "DO2_U_x.exe", Restamped(self_, 7, 0, 0, 6), vendor_);
  const auto versionOf = [](const std::string& tree) {
    return VersionNumber::Parse(GetFileVersion(tree + "/Lumo7Browser"));
  };
  const auto quiet = [](const std::string&) {};
  bool ranToTheEnd = false;
  for (int stop = 1; !ranToTheEnd && stop < 20; ++stop) {
    SCOPED_TRACE("ended at step " + std::to_string(stop));
    MakeOldTree();
    const auto oldTree = Tree(paths_.installFolder);
    fs::remove_all(PreviousTreeOf(paths_.installFolder));
    fs::remove_all(paths_.markFolder);
    fs::create_directories(paths_.markFolder);
    ASSERT_EQ(Apply(), 0) << log_;
    const auto newTree = Tree(paths_.installFolder);
    ranToTheEnd = RunKilledAtStep(stop, [&](const std::function<void()>& step) {
      RollBack(paths_.installFolder, [&](const std::string&) { step(); });
    });
    const auto after = Tree(paths_.installFolder);
    EXPECT_TRUE(after == oldTree || after == newTree) << "a mix of the old and the new tree";

    EXPECT_EQ(SettleLeftTrees(paths_.installFolder, versionOf, quiet), "");
    if (Tree(paths_.installFolder) == newTree) {
      EXPECT_EQ(RollBack(paths_.installFolder, quiet), "");
    }
    EXPECT_EQ(Tree(paths_.installFolder), oldTree);
    EXPECT_FALSE(fs::exists(PreviousTreeOf(paths_.installFolder))) << "the tree rolled back from is gone";
    EXPECT_NE(RollBack(paths_.installFolder, quiet), "") << "nothing to roll back to any more";
  }
  EXPECT_TRUE(ranToTheEnd) << "the rollback never got to its end";
}

}  // namespace
}  // namespace zent::apply
