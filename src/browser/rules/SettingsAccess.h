// Who may change the till's settings on its screen. In the kiosk session, and wherever the
// program runs from a folder only root may change (the package) as another user, the person at
// the counter must not reach the developer tools or move the till to another server: the
// settings are locked. Debug mode then comes only from root's run options ([Kiosk] DebugMode,
// or the kiosk session's command line, which root sets), the settings show no debug box, and
// changing the server asks for the PIN root sets as [Kiosk] SettingsPin. Root's values count
// only from a run-options file only root may change. Unlocked (a copy run by the user who owns
// it), the user's own settings decide.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zent {

inline constexpr const char* kDebugModeKey = "DebugMode";      // [Kiosk] in root's run options
inline constexpr const char* kSettingsPinKey = "SettingsPin";  // [Kiosk] in root's run options

struct SettingsAccess {
  bool locked = false;
  bool kioskSession = false;
  bool rootDebugMode = false;  // root's [Kiosk] DebugMode (counts only when locked)
  std::string pin;             // root's [Kiosk] SettingsPin; empty: none set
};

// What the program knows at start: the kiosk session's word, whether its folder and every
// folder above are root's alone, whether root runs it, whether the run-options file is root's
// alone, and that file's two values.
struct SettingsFacts {
  bool kioskSession = false;
  bool programFolderIsRoots = false;
  bool runByRoot = false;
  bool runOptionsAreRoots = false;
  std::string debugModeValue;
  std::string pinValue;
};

SettingsAccess DecideSettingsAccess(const SettingsFacts& facts);

// Debug mode: locked, root's value or the kiosk session's command line (`commandLineDebug`);
// unlocked, the command line or the user's own setting.
bool DecideDebugMode(const SettingsAccess& access, bool commandLineDebug, bool userDebugMode);

// Tries at the PIN: after kWrongTries wrong ones in a row, further tries are refused for
// kPause, so a person at the counter cannot try every PIN by hand. The clock is the caller's.
class PinGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kWrongTries = 3;
  static constexpr std::chrono::seconds kPause{60};

  enum class Verdict { Accepted, NoPinSet, Wrong, Paused };

  Verdict Check(const SettingsAccess& access, std::string_view typed, Clock::time_point now);

 private:
  int wrongInARow_ = 0;
  std::optional<Clock::time_point> pausedUntil_;
};

// The facts of this run: the kiosk session variable, the program's folder, the user and the
// run-options file `runOptionsFile` (root's values are read only when only root may change it).
SettingsAccess ReadSettingsAccess(const std::string& runOptionsFile, const std::string& programFolder);

}  // namespace zent
