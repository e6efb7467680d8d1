/*
 * Tests the rule that decides whether a run by root may use the package folders below an install
 * base, and what the update check does once that rule has refused them. The first test builds each
 * folder layout in a fresh folder, asks WhyRootLeavesPackageFolders for a reason, and reads an
 * empty reason as usable. The second passes a refusal reason through HandOffContext into
 * CheckUpdateApp and checks that nothing was started, the package stayed put and no hand-off
 * record appeared.
 */
#include "update/PackageFolderRule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "update/CheckUpdateApp.h"
#include "update/SignatureTestSupport.h"
#include "update/UpdateTestSupport.h"

namespace zent {
namespace {

using namespace zent::testing;
namespace fs = std::filesystem;

// Root uses the package folders only below a "Temp" nobody else may change; anyone else always.
TEST(PackageFolderRule, RootUsesOnlyPackageFoldersNobodyElseMayChange) {
  // The effective uid of this process, which creates every folder below, is passed to the rule
  // with each case.
  const uint32_t me = ::geteuid();
  struct Case {
    const char* name;
    std::function<void(const std::string& base)> make;
    bool runByRoot;
    const char* says;  // empty: usable
  };
  const Case cases[] = {
      {"private", [](const std::string& b) { fs::create_directories(b + "Temp/ExeBuf"); }, true, ""},
      {"missing, below a private folder", [](const std::string&) {}, true, ""},
      {"group-writable",
       [](const std::string& b) {
         fs::create_directories(b + "Temp");
         // 02775 gives the group write permission plus setgid, which the expected reason names;
         // the next case uses the same mode but is not run by root and must pass.
         fs::permissions(b + "Temp", fs::perms(02775));
       },
       true, "writable by group or others"},
      {"group-writable, not root", [](const std::string& b) {
         fs::create_directories(b + "Temp");
         fs::permissions(b + "Temp", fs::perms(02775));
       },
       false, ""},
      {"a link to a folder",
       [](const std::string& b) {
         fs::create_directories(b + "elsewhere");
         // Temp itself is a symlink to a real folder, so the expected refusal shows the rule looks
         // at the link itself rather than at the folder it leads to.
         fs::create_directory_symlink(b + "elsewhere", b + "Temp");
       },
       true, "a link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // &c - cases is the case's index, so each case gets its own fresh folder, e.g.
    // package-folders-2 for the group-writable case.
    const std::string base = FreshFolder(std::string("package-folders-") + std::to_string(&c - cases));
    c.make(base);
    const std::string why = WhyRootLeavesPackageFolders(base, c.runByRoot, me);
    // An empty says means no reason may be given at all; otherwise the reason only has to contain
    // says as a substring.
    if (*c.says == '\0')
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

// A start by root with refused folders hands nothing off and leaves the package where it is.
TEST(PackageFolderRule, ARefusedStartHandsNothingOff) {
  const std::string base = FreshFolder("package-folders-start");
  const std::string package = base + "Temp/ExeBuf/DO2_U_abc.exe";
  WriteFile(package, ProgramOfVersion(99, 0, 0, 1));
  SignFile(package);
  const AppLogTail appLog;
  HandOffContext ctx;
  ctx.appVersion = "0.0.0.1";
  ctx.installBase = base;
  ctx.keys = TrustedTestKey().Trusted();
  // The refusal arrives as a ready-made reason in the context, worded as
  // WhyRootLeavesPackageFolders would give it.
  ctx.foldersRefused = "writable by group or others";
  bool started = false;
  // The assignment both records the attempt and returns true, so a start would look successful if
  // CheckUpdateApp ever made one.
  ctx.execUpdate = [&](const std::string&) { return started = true; };
  EXPECT_FALSE(CheckUpdateApp(ctx));
  EXPECT_FALSE(started);
  EXPECT_TRUE(fs::exists(package));
  EXPECT_FALSE(fs::exists(base + "Temp/ExeBuf/HandOff.ini"));
  EXPECT_NE(appLog.New().find("Updates left alone: root does not use the package folders"), std::string::npos);
}

}  // namespace
}  // namespace zent
