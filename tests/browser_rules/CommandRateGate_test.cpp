#include "browser/rules/CommandRateGate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zent {
namespace {

using namespace std::chrono_literals;
using V = CommandRateGate::Verdict;
const CommandRateGate::Clock::time_point kT0 = CommandRateGate::Clock::time_point{} + 1h;

TEST(CommandRateGate, AHandfulAtLoadAndASteadyPaceAllRun) {
  CommandRateGate gate;
  // What a page sends as it loads: a few commands of several names at the same instant.
  for (const char* name : {"FullScreenOn", "ZentShop", "ZentShop", "LumoLogin", "RefuseCloseBrowser", "ZentShop",
                           "PlayADParam", "ZentShop", "MinimizeBrowser", "ZentShop"}) {
    EXPECT_EQ(gate.OnCommand(name, kT0), V::Run) << name;
  }
  // Then a status text every half second for ten minutes.
  for (int i = 1; i <= 1200; ++i) {
    ASSERT_EQ(gate.OnCommand("ZentShop", kT0 + i * 500ms), V::Run) << i;
  }
  EXPECT_EQ(gate.TakeDropReport(), "");
}

TEST(CommandRateGate, AFloodRunsTheBurstThenTheRefillAndCountsTheRest) {
  CommandRateGate gate;
  int run = 0, first = 0, dropped = 0;
  // 10000 commands within one second, evenly spread.
  for (int i = 0; i < 10000; ++i) {
    switch (gate.OnCommand("PlayADParam", kT0 + i * 100us)) {
      case V::Run: ++run; break;
      case V::DropFirst: ++first; break;
      case V::Drop: ++dropped; break;
    }
  }
  // The burst and what refilled in the second (about three), nothing more.
  EXPECT_GE(run, 20);
  EXPECT_LE(run, 23);
  EXPECT_EQ(first, 1) << "only the first drop asks for a report";
  EXPECT_EQ(run + first + dropped, 10000);
  // Another command keeps its own bucket.
  EXPECT_EQ(gate.OnCommand("CloseBrowser", kT0 + 1s), V::Run);

  EXPECT_EQ(gate.TakeDropReport(), "Page commands dropped, more than 20 at once or 3 a second: PlayADParam " +
                                       std::to_string(first + dropped));
  EXPECT_EQ(gate.TakeDropReport(), "") << "the count starts afresh";
}

TEST(CommandRateGate, EachReportIntervalAsksForOneReportNamingEveryDroppedCommand) {
  CommandRateGate gate;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(gate.OnCommand("ZentShop", kT0), V::Run);
    ASSERT_EQ(gate.OnCommand("PlayADParam", kT0), V::Run);
  }
  EXPECT_EQ(gate.OnCommand("ZentShop", kT0), V::DropFirst);
  EXPECT_EQ(gate.OnCommand("PlayADParam", kT0), V::Drop) << "one report covers every name";
  EXPECT_EQ(gate.OnCommand("PlayADParam", kT0), V::Drop);
  EXPECT_EQ(gate.TakeDropReport(),
            "Page commands dropped, more than 20 at once or 3 a second: PlayADParam 2, ZentShop 1");
  // After the report a new drop asks for the next one.
  EXPECT_EQ(gate.OnCommand("ZentShop", kT0 + 1ms), V::DropFirst);
  EXPECT_EQ(gate.TakeDropReport(), "Page commands dropped, more than 20 at once or 3 a second: ZentShop 1");
}

TEST(CommandRateGate, TheBucketRefillsAtTheRateUpToTheBurstOnly) {
  CommandRateGate gate;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(gate.OnCommand("OpenUrl", kT0), V::Run);
  ASSERT_NE(gate.OnCommand("OpenUrl", kT0), V::Run);
  // One second refills three.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gate.OnCommand("OpenUrl", kT0 + 1s), V::Run) << i;
  EXPECT_NE(gate.OnCommand("OpenUrl", kT0 + 1s), V::Run);
  // An hour of quiet refills the burst, not more.
  int run = 0;
  for (int i = 0; i < 100; ++i) run += gate.OnCommand("OpenUrl", kT0 + 1h) == V::Run;
  EXPECT_EQ(run, 20);
  // A clock that goes back takes nothing away and gives nothing.
  EXPECT_NE(gate.OnCommand("OpenUrl", kT0), V::Run);
}

}  // namespace
}  // namespace zent
