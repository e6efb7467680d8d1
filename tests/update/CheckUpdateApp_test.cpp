#include "update/CheckUpdateApp.h"

#include <gtest/gtest.h>

#include <clocale>

#include "update/HandOffRecord.h"
#include "update/UpdateNames.h"
#include "update/VersionMark.h"

#include "SignatureTestSupport.h"
#include "UpdateTestSupport.h"
#include "common/FileLog.h"
#include "common/Utils.h"
#include "platform/FsPath.h"
#include "platform/Paths.h"

namespace zent {
namespace {

using namespace zent::testing;

// This test program carries the build's version note, so a copy of it is a package whose
// version is the build's; a text file is a package without version information.
const std::string kBuildVersion = GetFileVersion(platform::ExecutablePath());

// Packages are signed with the tests' trusted key unless planted (no signature) or signed
// with a foreign key.
enum class Pkg { None, Versioned, NoVersion, Zip, Planted, Foreign };

struct HandOffCase {
  const char* name;
  const char* appVersion;
  Pkg main;
  Pkg fallback;
  const char* started;  // "main", "fallback" or "" (nothing started)
  bool mainLeft, fallbackLeft;
  const char* logged;
};

void PrintTo(const HandOffCase& c, std::ostream* os) { *os << c.name; }

class HandOffTable : public ::testing::TestWithParam<HandOffCase> {};

void Place(const std::string& folder, const std::string& name, Pkg kind) {
  const std::string path = folder + name + ".exe";
  switch (kind) {
    case Pkg::None: return;
    case Pkg::Versioned:
    case Pkg::Planted:
    case Pkg::Foreign:
      fs::create_directories(platform::FsPath(folder));
      fs::copy_file(platform::FsPath(platform::ExecutablePath()), platform::FsPath(path));
      break;
    case Pkg::NoVersion: WriteFile(path, "<html>404</html>"); break;
    case Pkg::Zip: WriteFile(folder + name + ".zip", "zip"); return;
  }
  if (kind == Pkg::Foreign) SignFile(platform::FsPath(path), ForeignTestKey());
  if (kind == Pkg::Versioned || kind == Pkg::NoVersion) SignFile(platform::FsPath(path));
}

HandOffContext Context(const std::string& appVersion, const std::string& base,
                        std::function<bool(const std::string&)> exec) {
  HandOffContext ctx;
  ctx.appVersion = appVersion;
  ctx.installBase = base;
  ctx.execUpdate = std::move(exec);
  ctx.fallbackDeleteDelayMs = 0;
  ctx.keys = TrustedTestKey().Trusted();
  return ctx;
}

TEST_P(HandOffTable, DecidesInstallOrDelete) {
  const HandOffCase& c = GetParam();
  ASSERT_FALSE(kBuildVersion.empty());
  const std::string base = FreshFolder(std::string("handoff-") + c.name);
  const AppLogTail appLog;
  Place(base + "Temp/ExeBuf/", "DO2_U_abc", c.main);
  Place(base + "Temp/ExeBuf_O/", "LumoBrowserUpdate_s", c.fallback);
  std::string started;
  const HandOffContext ctx =
      Context(c.appVersion[0] == '=' ? kBuildVersion : c.appVersion, base, [&](const std::string& package) {
        started = package.find("ExeBuf_O") != std::string::npos ? "fallback" : "main";
        return true;
      });
  EXPECT_EQ(CheckUpdateApp(ctx), std::string(c.started) != "");
  EXPECT_EQ(started, c.started);
  EXPECT_EQ(!FilesIn(base + "Temp/ExeBuf/").empty(), c.mainLeft);
  EXPECT_EQ(!FilesIn(base + "Temp/ExeBuf_O/").empty(), c.fallbackLeft);
  EXPECT_NE(appLog.New().find(c.logged), std::string::npos) << c.logged;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandOffTable,
    ::testing::Values(
        HandOffCase{"NoFolders", "=", Pkg::None, Pkg::None, "", false, false, "退出升级检查(A)。"},
        HandOffCase{"EmptyFallbackFolder", "=", Pkg::None, Pkg::Zip, "", false, true, "退出升级检查(B)。"},
        HandOffCase{"MainSameVersionDeletedFallbackUntouched", "=", Pkg::Versioned, Pkg::Versioned, "",
                    false, true, "升级程序版本与当前程序版本相同: "},
        HandOffCase{"MainNewerInstalled", "0.0.0.1", Pkg::Versioned, Pkg::None, "main", true, false, "程序版本：0.0.0.1"},
        // A program newer than the package: handing it off would set the till back.
        HandOffCase{"MainOlderDeleted", "99.0.0.0", Pkg::Versioned, Pkg::None, "", false, false,
                    "升级包不比已安装的版本新，已删除: "},
        // Without a version a package is never newer: it could be anything the key signed.
        HandOffCase{"MainWithoutVersionDeleted", "=", Pkg::NoVersion, Pkg::None, "", false, false,
                    "升级包不比已安装的版本新，已删除: "},
        HandOffCase{"MainZipNeverPickedUp", "=", Pkg::Zip, Pkg::None, "", true, false, "退出升级检查(A)。"},
        HandOffCase{"FallbackNewerInstalled", "0.0.0.1", Pkg::None, Pkg::Versioned, "fallback", false, true, "程序版本："},
        HandOffCase{"FallbackEqualDeleted", "=", Pkg::None, Pkg::Versioned, "", false, false, "程序版本："},
        HandOffCase{"FallbackOlderDeleted", "99.0.0.0", Pkg::None, Pkg::Versioned, "", false, false, "程序版本："},
        HandOffCase{"FallbackWithoutVersionDeleted", "1.0.0.0", Pkg::None, Pkg::NoVersion, "", false, false, "程序版本："},
        // A version that does not compare must not stop the start: logged, not installed.
        HandOffCase{"FallbackIncomparableDeleted", "7.a.0.0", Pkg::None, Pkg::Versioned, "", false, false,
                    "版本无法比较(升级包["},
        // Anything without a valid signature is deleted and never run; the start goes on with
        // the fallback folder.
        HandOffCase{"MainPlantedDeleted", "99.0.0.0", Pkg::Planted, Pkg::None, "", false, false,
                    "升级包签名无效，已删除: "},
        HandOffCase{"MainForeignKeyDeletedFallbackInstalled", "0.0.0.1", Pkg::Foreign, Pkg::Versioned, "fallback",
                    false, true, "升级包签名无效，已删除: "},
        HandOffCase{"FallbackPlantedDeleted", "0.0.0.1", Pkg::None, Pkg::Planted, "", false, false,
                    "升级包签名无效，已删除: "}));

TEST(HandOff, FailedScriptStartKeepsThePackage) {
  const std::string base = FreshFolder("handoff-failed");
  Place(base + "Temp/ExeBuf/", "DO2_U_abc", Pkg::Versioned);
  EXPECT_FALSE(CheckUpdateApp(Context("0.0.0.1", base, [](const std::string&) { return false; })));
  EXPECT_EQ(FilesIn(base + "Temp/ExeBuf/"), std::vector<std::string>{"DO2_U_abc.exe"});
}

// Starts of a till whose installer fails: the package is handed off once, then removed and
// listed, and the same package arriving again is not run either.
TEST(HandOff, PackageThatLeavesTheVersionUnchangedIsHandedOffOnce) {
  const std::string base = FreshFolder("handoff-once");
  const std::string folder = base + "Temp/ExeBuf/";
  Place(folder, "DO2_U_abc", Pkg::Versioned);
  int handOffs = 0;
  const HandOffContext ctx = Context("0.0.0.1", base, [&](const std::string&) { return ++handOffs > 0; });
  const AppLogTail appLog;
  EXPECT_TRUE(CheckUpdateApp(ctx));
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"DO2_U_abc.exe", "HandOff.ini"}));
  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE(start);
    EXPECT_FALSE(CheckUpdateApp(ctx));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"FailedPackages.txt"});
  }
  EXPECT_EQ(handOffs, 1);
  EXPECT_NE(appLog.New().find("升级未完成，程序版本仍为0.0.0.1，不再安装此升级包: " + folder + "DO2_U_abc.exe"),
            std::string::npos);
  // The same bytes under another name: deleted, not handed off.
  Place(folder, "DO2_U_again", Pkg::Versioned);
  EXPECT_FALSE(CheckUpdateApp(ctx));
  EXPECT_EQ(handOffs, 1);
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"FailedPackages.txt"});
  EXPECT_NE(appLog.New().find("升级包曾安装失败，已删除: " + folder + "DO2_U_again.exe"), std::string::npos);
}

TEST(HandOff, ChangedVersionMeansSuccessAndTheEqualPackageGoes) {
  const std::string base = FreshFolder("handoff-success");
  const std::string folder = base + "Temp/ExeBuf/";
  Place(folder, "DO2_U_abc", Pkg::Versioned);
  int handOffs = 0;
  EXPECT_TRUE(CheckUpdateApp(Context("0.0.0.1", base, [&](const std::string&) { return ++handOffs > 0; })));
  // The installer put the package's build in place.
  EXPECT_FALSE(CheckUpdateApp(Context(kBuildVersion, base, [&](const std::string&) { return ++handOffs > 0; })));
  EXPECT_EQ(handOffs, 1);
  EXPECT_TRUE(FilesIn(folder).empty());
}

// A till set back by hand, or offered a captured older package: only a version newer than the
// program's and than the highest one installed before is handed off; any other is deleted
// from our package folder and never run.
TEST(HandOff, OnlyAVersionAboveTheInstalledOneAndTheMarkIsHandedOff) {
  const struct {
    const char* name;
    const char* mark;  // nullptr: none
    uint16_t offered;  // 7.0.0.<offered>; the program is 7.0.0.5
    bool fallback;
    bool started;
    const char* logged;
  } cases[] = {
      {"MainNewer", nullptr, 6, false, true, "程序版本：7.0.0.5"},
      // The everyday case after an update keeps its line of old.
      {"MainEqual", nullptr, 5, false, false, "升级程序版本与当前程序版本相同: "},
      {"MainOlder", nullptr, 4, false, false, "DO2_U_x.exe: 版本[7.0.0.4]旧于已安装的版本[7.0.0.5]"},
      {"MainBelowMark", "7.0.0.8\n", 7, false, false, "DO2_U_x.exe: 版本[7.0.0.7]不高于曾安装的最高版本[7.0.0.8]"},
      {"MainAtMark", "7.0.0.8\n", 8, false, false, "不高于曾安装的最高版本[7.0.0.8]"},
      {"MainAboveMark", "7.0.0.8\n", 9, false, true, "程序版本：7.0.0.5"},
      {"FallbackBelowMark", "7.0.0.8\n", 7, true, false,
       "LumoBrowserUpdate_x.exe: 版本[7.0.0.7]不高于曾安装的最高版本[7.0.0.8]"},
      {"FallbackAboveMark", "7.0.0.8\n", 9, true, true, "程序版本：7.0.0.5"},
      {"GarbledMarkNewer", "7.0.0.x\n", 6, false, true, "已安装的最高版本记录无效，以当前程序版本为准: "},
      {"GarbledMarkOlder", "", 4, true, false, "旧于已安装的版本[7.0.0.5]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = FreshFolder(std::string("handoff-mark-") + c.name);
    const std::string folder = base + (c.fallback ? kFallbackPackageFolder : kMainPackageFolder);
    const std::string package = folder + (c.fallback ? kFallbackPackagePrefix : kMainPackagePrefix) + "x.exe";
    WriteFile(package, ProgramOfVersion(7, 0, 0, c.offered));
    SignFile(package);
    HandOffContext ctx = Context("7.0.0.5", base, [&](const std::string& p) {
      EXPECT_EQ(p, package);
      return true;
    });
    ctx.markFolder = base + "state/";
    fs::create_directories(ctx.markFolder);
    if (c.mark) WriteFile(ctx.markFolder + kVersionMarkName, c.mark);
    const AppLogTail appLog;
    EXPECT_EQ(CheckUpdateApp(ctx), c.started);
    EXPECT_EQ(fs::exists(package), c.started) << "a refused package is deleted";
    const std::string log = appLog.New();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    if (!c.started) EXPECT_NE(log.find(": " + package), std::string::npos) << "the line names the package\n" << log;
  }
}

// The "C" locale for one case: its narrow encoding is not UTF-8, so a path made from one of
// our strings without FsPath would not name the file the string names.
class NarrowLocale {
 public:
  NarrowLocale() : previous_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
  ~NarrowLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  NarrowLocale(const NarrowLocale&) = delete;
  NarrowLocale& operator=(const NarrowLocale&) = delete;

 private:
  std::string previous_;
};

// A till installed below a folder with a Chinese name: the package is found, its signature
// and version read, handed off under exactly its UTF-8 name, and removed there once it failed.
TEST(HandOff, InstallFolderWithANonAsciiNameUnderANonUtf8Locale) {
  const NarrowLocale cLocale;
  const std::string base = FreshFolder("handoff-utf8") + "升级/";
  const std::string folder = base + kMainPackageFolder;
  Place(folder, "DO2_U_版本", Pkg::Versioned);
  const std::string package = folder + "DO2_U_版本.exe";
  EXPECT_EQ(FindPackage(folder, kMainPackagePrefix), package);
  std::vector<std::string> started;
  const HandOffContext ctx = Context("0.0.0.1", base, [&](const std::string& p) {
    started.push_back(p);
    return true;
  });
  EXPECT_TRUE(CheckUpdateApp(ctx));
  EXPECT_EQ(started, std::vector<std::string>{package});
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"DO2_U_版本.exe", "HandOff.ini"}));
  // The next start still finds version 0.0.0.1: the package failed and goes.
  EXPECT_FALSE(CheckUpdateApp(ctx));
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"FailedPackages.txt"});
}

// The record lies in a folder others may write: it can only ever remove one of our packages.
TEST(HandOff, RecordNamingAnythingElseRemovesNothing) {
  const std::string base = FreshFolder("handoff-hostile");
  const std::string folder = base + "Temp/ExeBuf/";
  WriteFile(base + "bin/Lumo7Browser", "the program");
  fs::create_directories(folder);
  WriteHandOffRecord(folder, {"../../bin/Lumo7Browser", "", "", "7.0.0.1"});
  EXPECT_FALSE(CheckUpdateApp(Context("7.0.0.1", base, [](const std::string&) { return true; })));
  EXPECT_TRUE(fs::exists(base + "bin/Lumo7Browser"));
  EXPECT_TRUE(FilesIn(folder).empty());
}

}  // namespace
}  // namespace zent
