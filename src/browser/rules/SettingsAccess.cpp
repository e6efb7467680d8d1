/*
 * Decides at start-up whether the till's settings are locked, whether debug mode applies and which
 * PIN guards the server setting. ReadSettingsAccess gathers the facts from the kiosk session
 * variable, the effective user, the program folder's ownership and root's run-options file, and
 * hands them to DecideSettingsAccess, which reads nothing else. PinGate keeps the count of wrong
 * tries and any pause between its calls.
 */
#include "browser/rules/SettingsAccess.h"

#include <filesystem>

#include "browser/rules/KioskOptions.h"
#include "common/PrivatePath.h"
#include "common/ProfileFile.h"
#include "common/Encoding.h"
#include "platform/FileStatus.h"
#include "platform/FsPath.h"
#include "platform/Process.h"

namespace zent {
namespace {

constexpr char kKioskSection[] = "Kiosk";

// Whether only root may change the file `fileName` points to: a regular file of root's that
// neither group nor others may write, in a folder only root may change. Links are followed
// (the package's run-options file is a link to root's copy under /etc).
bool OnlyRootMayChange(const std::string& fileName) {
  std::error_code ec;
  // canonical follows links, so ownership is judged on the real file and its real folder; a
  // missing file sets `ec` and counts as not root's.
  const std::filesystem::path target = std::filesystem::canonical(platform::FsPath(fileName), ec);
  if (ec) return false;
  const std::string path = platform::Utf8Of(target);
  platform::PathStatus status;
  // Any of three results rejects the file: a nonzero result from GetPathStatus, something other
  // than a regular file, or any reason WhyNotPrivate gives.
  if (platform::GetPathStatus(path, status) || !status.regularFile || !WhyNotPrivate(status, 0).empty()) return false;
  return WhyFolderNotPrivate(platform::Utf8Of(target.parent_path()), 0).empty();
}

}  // namespace

SettingsAccess DecideSettingsAccess(const SettingsFacts& facts) {
  SettingsAccess access;
  access.kioskSession = facts.kioskSession;
  // Example: the package copy run by root is not locked; the same copy run by another user is.
  access.locked = facts.kioskSession || (facts.programFolderIsRoots && !facts.runByRoot);
  if (facts.runOptionsAreRoots) {
    // A DebugMode value ReadOnOff cannot read counts as off; when the file is not root's alone
    // both values are ignored, the PIN stays empty and PinGate answers NoPinSet.
    access.rootDebugMode = ReadOnOff(facts.debugModeValue).value_or(false);
    access.pin = std::string(Trim(facts.pinValue));
  }
  return access;
}

bool DecideDebugMode(const SettingsAccess& access, bool commandLineDebug, bool userDebugMode) {
  if (!access.locked) return commandLineDebug || userDebugMode;
  // Locked, the user's own setting never counts, and the command line counts only in the kiosk
  // session.
  return access.rootDebugMode || (access.kioskSession && commandLineDebug);
}

PinGate::Verdict PinGate::Check(const SettingsAccess& access, std::string_view typed, Clock::time_point now) {
  if (access.pin.empty()) return Verdict::NoPinSet;
  if (pausedUntil_) {
    if (now < *pausedUntil_) return Verdict::Paused;
    pausedUntil_.reset();
  }
  if (Trim(typed) == access.pin) {
    wrongInARow_ = 0;
    return Verdict::Accepted;
  }
  // Example: the third wrong try at time t resets the count and pauses until t+60 s; a try at t+59
  // s is Paused and not counted, one at t+60 s ends the pause and is checked, with three fresh
  // tries.
  if (++wrongInARow_ >= kWrongTries) {
    wrongInARow_ = 0;
    pausedUntil_ = now + kPause;
  }
  return Verdict::Wrong;
}

SettingsAccess ReadSettingsAccess(const std::string& runOptionsFile, const std::string& programFolder) {
  SettingsFacts facts;
  const auto session = platform::EnvironmentValue(kKioskSessionVariable);
  facts.kioskSession = session && ReadOnOff(*session).value_or(false);
  facts.programFolderIsRoots = WhyFolderNotPrivate(programFolder, 0).empty();
  facts.runByRoot = platform::EffectiveUserId() == 0;
  facts.runOptionsAreRoots = OnlyRootMayChange(runOptionsFile);
  if (facts.runOptionsAreRoots) {
    const ProfileFile options(runOptionsFile);
    facts.debugModeValue = options.ReadString(kKioskSection, kDebugModeKey, "");
    facts.pinValue = options.ReadString(kKioskSection, kSettingsPinKey, "");
  }
  return DecideSettingsAccess(facts);
}

}  // namespace zent
