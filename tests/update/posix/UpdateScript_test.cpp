// The /bin/sh hand-off: the root helper's plan and the script's real run (POSIX shell, sudo).
#include "update/UpdateScript.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "update/UpdateTestSupport.h"
#include "common/FileLog.h"
#include "platform/Process.h"

namespace zent {
namespace {

using namespace zent::testing;
using namespace std::chrono_literals;

TEST(UpdateScript, PackagedInstallAsksTheRootHelperAndWritesIntoTemp) {
  struct Case {
    const char* what;
    UpdateScriptFacts facts;  // writable, helper, private, root
    const char* script;       // empty: refused
    bool packaged;
  };
  const std::string program = "/opt/lumo7browser/bin/Lumo7Browser";
  const std::vector<std::string> helper = {"sudo", "-n", "/usr/libexec/lumo7browser/lumo7-apply-update"};
  const Case cases[] = {
      {"a user's own copy", {true, true, true, false}, "/opt/lumo7browser/bin/UpdateCmd.sh", false},
      {"a user's own copy, no helper", {true, false, true, false}, "/opt/lumo7browser/bin/UpdateCmd.sh", false},
      // An unwritable folder without the helper: the direct way fails and says why.
      {"unwritable, no helper", {false, false, true, false}, "/opt/lumo7browser/bin/UpdateCmd.sh", false},
      {"the package, run by its user", {false, true, true, false}, "/opt/lumo7browser/Temp/UpdateCmd.sh", true},
      {"the package, its folders open to the group", {false, true, false, false},
       "/opt/lumo7browser/Temp/UpdateCmd.sh", true},
      // Root may write everywhere, but the package lies where members write: the helper
      // installs from its own copy, and the script stays in root's folder.
      {"the package, run by root", {true, true, false, true}, "/run/lumo7browser/UpdateCmd.sh", true},
      {"folders open to others and no helper", {true, false, false, true}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const UpdateScriptPlan plan = PlanUpdateScript(program, c.facts);
    EXPECT_EQ(plan.scriptPath, c.script);
    EXPECT_EQ(plan.packaged, c.packaged);
    EXPECT_EQ(plan.installerCommand, c.packaged ? helper : std::vector<std::string>{});
    EXPECT_EQ(plan.refusal.empty(), *c.script != 0) << plan.refusal;
  }
}

// A program folder whose name would run commands if the script did not quote it.
class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder_ = root_ + "prog dir $(touch INJECTED) it's/bin/";
    fs::create_directories(folder_);
    program_ = folder_ + "Lumo7Browser";
    // The "program" records its restart; the "installer" records its arguments.
    WriteFile(program_, "#!/bin/sh\necho restarted > \"$(dirname \"$0\")/restarted\"\n");
    fs::permissions(program_, fs::perms(0755));
    InitFileLog(root_ + "Logs/");
  }

  void MakeInstaller(int exitCode) {
    package_ = root_ + "Temp/ExeBuf/DO2_U_abc.exe";
    WriteFile(package_, "#!/bin/sh\necho \"$@\" > '" + root_ + "installer-args'\nexit " +
                            std::to_string(exitCode) + "\n");
    fs::permissions(package_, fs::perms(0644));  // as downloaded: not executable
  }

  // Waits for the script to delete itself (it is the last thing it does).
  void WaitScriptGone() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (fs::exists(folder_ + "UpdateCmd.sh") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(fs::exists(folder_ + "UpdateCmd.sh"));
  }

  // The direct path is tried whether or not this machine has the package's helper installed.
  std::string NoHelper() const { return root_ + "no helper"; }

  std::string root_, folder_, program_, package_;
  AppLogTail appLog_;
};

TEST_F(ScriptRun, InstallsThenRestartsThenDeletesItself) {
  MakeInstaller(0);
  ASSERT_TRUE(ExecUpdateFor(program_, package_, NoHelper()));
  EXPECT_TRUE(fs::status(package_).permissions() == (fs::perms(0644) | fs::perms::owner_exec | fs::perms::group_exec));
  WaitScriptGone();
  EXPECT_EQ(ReadFile(root_ + "installer-args"), "/SILENT /NOCANCEL\n");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(folder_ + "restarted") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(fs::exists(folder_ + "restarted"));
  EXPECT_FALSE(fs::exists(folder_ + "INJECTED"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "INJECTED"));
  const std::string logs = appLog_.New();
  EXPECT_NE(logs.find("ExecUpdate-Begin"), std::string::npos);
  EXPECT_NE(logs.find("ExecUpdate-End"), std::string::npos);
  EXPECT_NE(logs.find("Update without the root helper: the version before is not kept, and no rollback is available"),
            std::string::npos) << logs;
}

TEST_F(ScriptRun, InstallerThatDidNotBeginMeansNoRestart) {
  MakeInstaller(2);
  ASSERT_TRUE(ExecUpdateFor(program_, package_, NoHelper()));
  WaitScriptGone();
  EXPECT_TRUE(fs::exists(root_ + "installer-args"));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(folder_ + "restarted"));
}

TEST_F(ScriptRun, WaitsWhileAProcessRunsFromTheProgramPath) {
  MakeInstaller(2);
  // A real executable running from the program's path.
  const std::string running = folder_ + "Lumo7Browser-running";
  fs::copy_file("/bin/sleep", running);
  uint32_t pid = 0;
  ASSERT_FALSE(platform::SpawnProcess(running, {"30"}, {}, pid));
  ASSERT_TRUE(ExecUpdateFor(running, package_, NoHelper()));
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(fs::exists(root_ + "installer-args")) << "the installer ran while the program ran";
  platform::TerminateProcess(pid);
  platform::WaitProcess(pid, 5000);
  WaitScriptGone();
  EXPECT_TRUE(fs::exists(root_ + "installer-args"));
}

// A package folder the group may write: the package could be swapped after its check, so a
// program without the root helper does not run it.
TEST_F(ScriptRun, APackageInAFolderOthersMayWriteIsNotRun) {
  MakeInstaller(0);
  fs::permissions(root_ + "Temp/ExeBuf", fs::perms(0775));
  EXPECT_FALSE(ExecUpdateFor(program_, package_, NoHelper()));
  EXPECT_FALSE(fs::exists(folder_ + "UpdateCmd.sh"));
  EXPECT_NE(appLog_.New().find("may be written by others"), std::string::npos);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(root_ + "installer-args"));
}

}  // namespace
}  // namespace zent
