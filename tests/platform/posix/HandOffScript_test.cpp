// The /bin/sh hand-off script: its quoting, its installer step and its waits.
#include "platform/HandOffScript.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../TestSupport.h"

extern char** environ;

namespace zent::platform {
namespace {

TEST(HandOffScript, ShellQuoteLeavesNothingForTheShellToExpand) {
  EXPECT_EQ(ShellQuote("/a b/c"), "'/a b/c'");
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuote("$(touch x)`y`;z"), "'$(touch x)`y`;z'");
}

// Only the installer step differs for an installed system; the waits, the skipped restart
// and the self-delete stay.
TEST(HandOffScript, AnElevatedInstallerChangesOnlyTheInstallerStep) {
  HandOff handOff{"/opt/lumo7browser/bin/Lumo7Browser", "/opt/lumo7browser/Temp/ExeBuf/DO2_U_a.exe",
                  "/opt/lumo7browser/Temp/UpdateCmd.sh", {}};
  const std::string direct = HandOffScriptText(handOff);
  handOff.installerCommand = ElevatedCommand("/usr/libexec/lumo7browser/lumo7-apply-update");
  const std::string elevated = HandOffScriptText(handOff);
  const std::string run = "'/opt/lumo7browser/Temp/ExeBuf/DO2_U_a.exe' /SILENT /NOCANCEL\n";
  const std::string helper = "'sudo' '-n' '/usr/libexec/lumo7browser/lumo7-apply-update'\n";
  ASSERT_NE(direct.find("\n" + run + "if [ $? -eq 2 ]"), std::string::npos) << direct;
  std::string expected = direct;
  expected.replace(expected.find(run), run.size(), helper);
  EXPECT_EQ(elevated, expected);
}

// The waits look for the program's exact path: a process anyone may start from a path that
// merely contains it (a longer name, another folder) must not hold the update up.
TEST(HandOffScript, AProcessWhosePathOnlyContainsTheProgramsDoesNotHoldTheWaitUp) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const std::string program = dir / "Lumo7Browser";
  fs::copy_file("/bin/true", program);
  const std::string decoy = program + "-decoy";
  fs::copy_file("/bin/sleep", decoy);
  const std::string marker = dir / "installed";
  const std::string package = dir / "DO2_U_a.exe";
  std::ofstream(package) << "#!/bin/sh\ntouch '" << marker << "'\n";
  fs::permissions(package, fs::perms(0755));
  const std::string script = dir / "UpdateCmd.sh";
  std::ofstream(script) << HandOffScriptText({program, package, script, {}});

  pid_t decoyPid = 0;
  char* decoyArgs[] = {const_cast<char*>(decoy.c_str()), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(::posix_spawn(&decoyPid, decoy.c_str(), nullptr, nullptr, decoyArgs, environ), 0);
  ASSERT_FALSE(StartHandOffScript(script));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (fs::exists(script) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(decoyPid, SIGKILL);
  ::waitpid(decoyPid, nullptr, 0);
  EXPECT_TRUE(fs::exists(marker)) << "the installer never ran: the wait took the decoy for the program";
  EXPECT_FALSE(fs::exists(script)) << "the script did not reach its end";
}

}  // namespace
}  // namespace zent::platform
