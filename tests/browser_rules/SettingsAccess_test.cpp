// Who may change the till's settings: the lock, debug mode and the settings PIN.
#include "browser/rules/SettingsAccess.h"

#include <gtest/gtest.h>

namespace zent {
namespace {

TEST(SettingsAccess, TheKioskSessionAndAPackagedCopyRunByItsUserAreLocked) {
  struct Case {
    const char* what;
    SettingsFacts facts;
    bool locked;
    bool rootDebugMode;
    const char* pin;
  };
  const Case cases[] = {
      {"a copy the user owns", {false, false, false, false, "1", "1234"}, false, false, ""},
      {"the package run by its user", {false, true, false, true, "", "1234"}, true, false, "1234"},
      {"the package run by root", {false, true, true, true, "", ""}, false, false, ""},
      {"the kiosk session", {true, true, false, true, "yes", " 2468 "}, true, true, "2468"},
      {"the kiosk session with an unpackaged copy", {true, false, false, false, "1", "1234"}, true, false, ""},
      {"root's values only from root's file", {false, true, false, false, "1", "1234"}, true, false, ""},
      {"an unreadable debug value is off", {true, true, false, true, "maybe", ""}, true, false, ""},
  };
  for (const Case& c : cases) {
    const SettingsAccess access = DecideSettingsAccess(c.facts);
    EXPECT_EQ(access.locked, c.locked) << c.what;
    EXPECT_EQ(access.rootDebugMode, c.rootDebugMode) << c.what;
    EXPECT_EQ(access.pin, c.pin) << c.what;
  }
}

TEST(SettingsAccess, LockedDebugModeComesOnlyFromRoot) {
  SettingsAccess open;
  SettingsAccess kiosk{true, true, false, ""};
  SettingsAccess packaged{true, false, false, ""};
  SettingsAccess rootSaysOn{true, false, true, ""};
  struct Case {
    const char* what;
    const SettingsAccess& access;
    bool commandLine;
    bool user;
    bool debug;
  };
  const Case cases[] = {
      {"unlocked: the user's box", open, false, true, true},
      {"unlocked: the command line", open, true, false, true},
      {"unlocked: neither", open, false, false, false},
      {"kiosk: the user's box is ignored", kiosk, false, true, false},
      {"kiosk: the session's command line is root's", kiosk, true, false, true},
      {"packaged: the user's command line is ignored", packaged, true, true, false},
      {"root's run options", rootSaysOn, false, false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideDebugMode(c.access, c.commandLine, c.user), c.debug) << c.what;
}

TEST(PinGate, WrongTriesPauseFurtherTriesAndTheRightPinPasses) {
  using V = PinGate::Verdict;
  const PinGate::Clock::time_point t0{};
  PinGate gate;
  EXPECT_EQ(gate.Check(SettingsAccess{true, false, false, ""}, "", t0), V::NoPinSet);
  EXPECT_EQ(gate.Check(SettingsAccess{true, false, false, ""}, "1234", t0), V::NoPinSet) << "no PIN: nothing passes";

  const SettingsAccess access{true, false, false, "1234"};
  EXPECT_EQ(gate.Check(access, " 1234 ", t0), V::Accepted);
  EXPECT_EQ(gate.Check(access, "", t0), V::Wrong);
  EXPECT_EQ(gate.Check(access, "123", t0), V::Wrong);
  EXPECT_EQ(gate.Check(access, "12345", t0), V::Wrong);
  EXPECT_EQ(gate.Check(access, "1234", t0 + std::chrono::seconds(1)), V::Paused) << "even the right one";
  EXPECT_EQ(gate.Check(access, "1234", t0 + PinGate::kPause - std::chrono::milliseconds(1)), V::Paused);
  EXPECT_EQ(gate.Check(access, "1234", t0 + PinGate::kPause), V::Accepted);
  // A right PIN starts the count again.
  EXPECT_EQ(gate.Check(access, "1", t0 + PinGate::kPause), V::Wrong);
  EXPECT_EQ(gate.Check(access, "1", t0 + PinGate::kPause), V::Wrong);
  EXPECT_EQ(gate.Check(access, "1234", t0 + PinGate::kPause), V::Accepted);
  EXPECT_EQ(gate.Check(access, "1", t0 + PinGate::kPause), V::Wrong);
}

}  // namespace
}  // namespace zent
