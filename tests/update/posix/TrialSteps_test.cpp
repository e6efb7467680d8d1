/*
 * Drives TrialSteps, the decision table for a trial of a new version, through scripted event
 * timelines and checks the last verdict and the counters left in its record. Each Case lists
 * events with times in seconds, the verdict of the final event, and the state, attempts, errors
 * and refunds expected afterwards. The test maps each Ev to one TrialSteps call with fixed
 * arguments and default TrialRules. The cases pin the table's rules: three failed ends or missing
 * windows roll back, a good report 300 s after the start commits while 299 s does not, power cuts
 * after the window are given back up to three times, and 72 hours of waiting commit.
 */
#include "update/apply/TrialSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace zent::apply {
namespace {

// What a trial hears of, at a time in seconds.
enum class Ev { Start, Window, EndOk, EndFailed, Error, NoWindow, Good, Waiting };
// time may go backwards between events, as the clock-set-back cases do on purpose.
struct At {
  Ev what;
  int64_t time;
};

// The counters are the record's after the last event; in "three power cuts after the window", four
// starts leave one attempt and three refunds.
struct Case {
  const char* name;
  std::vector<At> events;
  TrialVerdict last;  // the verdict of the last event
  TrialState state;
  int attempts, errors, refunds;
};

// Lets gtest name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TrialTable : public ::testing::TestWithParam<Case> {};

TEST_P(TrialTable, DecidesOnlyOnTheNewVersionsOwnErrors) {
  const Case& c = GetParam();
  TrialRecord open;
  open.version = "7.0.0.6";
  open.previous = "7.0.0.5";
  TrialSteps steps(open, TrialRules{});
  // Only the verdict of the final event is compared; earlier verdicts are overwritten.
  TrialVerdict verdict = TrialVerdict::Continue;
  for (const At& e : c.events) {
    switch (e.what) {
      case Ev::Start: verdict = steps.Start(e.time); break;
      case Ev::Window: verdict = steps.WindowShown(e.time); break;
      case Ev::EndOk: verdict = steps.Ended(e.time, false, ""); break;
      // EndFailed passes true with a reason, EndOk false with none; "a normal end is no error"
      // expects no error from the latter.
      case Ev::EndFailed: verdict = steps.Ended(e.time, true, "exit status 1"); break;
      case Ev::Error: verdict = steps.Error(e.time, "the page failed while the server answered"); break;
      case Ev::NoWindow: verdict = steps.NoWindowCheck(e.time); break;
      case Ev::Good: verdict = steps.Good(e.time); break;
      case Ev::Waiting: verdict = steps.Waiting(e.time); break;
    }
  }
  EXPECT_EQ(verdict, c.last);
  const TrialRecord& r = steps.Record();
  // The record's reason is streamed so a mismatch shows why the steps decided as they did.
  EXPECT_EQ(r.state, c.state) << r.reason;
  EXPECT_EQ(r.attempts, c.attempts) << r.reason;
  EXPECT_EQ(r.errors, c.errors) << r.reason;
  EXPECT_EQ(r.refunds, c.refunds) << r.reason;
}

// One hour in seconds, for the waiting cases.
constexpr int64_t H = 3600;
using enum Ev;

// In "a fourth power cut is not given back", five starts with a window after each of the first
// four leave two attempts, since only three refunds are granted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrialTable,
    ::testing::Values(
        Case{"good after the health time", {{Start, 0}, {Window, 5}, {Good, 300}}, TrialVerdict::Commit,
             TrialState::Committed, 1, 0, 0},
        Case{"good too early is not yet good", {{Start, 0}, {Window, 5}, {Good, 299}}, TrialVerdict::Continue,
             TrialState::Open, 1, 0, 0},
        Case{"good without a window is not good", {{Start, 0}, {Good, 400}}, TrialVerdict::Continue,
             TrialState::Open, 1, 0, 0},
        Case{"three failed ends roll back",
             {{Start, 0}, {EndFailed, 1}, {Start, 2}, {EndFailed, 3}, {Start, 4}, {EndFailed, 5}},
             TrialVerdict::RollBack, TrialState::RolledBack, 3, 3, 0},
        Case{"two failed ends do not", {{Start, 0}, {EndFailed, 1}, {Start, 2}, {EndFailed, 3}},
             TrialVerdict::Continue, TrialState::Open, 2, 2, 0},
        Case{"no window three times rolls back",
             {{Start, 0}, {NoWindow, 90}, {Start, 91}, {NoWindow, 181}, {Start, 182}, {NoWindow, 272}},
             TrialVerdict::RollBack, TrialState::RolledBack, 3, 3, 0},
        // The second start finds the first still running with its window: a power cut, given back.
        Case{"a window in time, a check too early or a clock set back is no error",
             {{Start, 0}, {NoWindow, 89}, {Window, 89}, {NoWindow, 95}, {Start, 1000}, {NoWindow, 500}},
             TrialVerdict::Continue, TrialState::Open, 1, 0, 1},
        // The power went three times after the window was up: given back, no rollback.
        Case{"three power cuts after the window",
             {{Start, 0}, {Window, 5}, {Start, 100}, {Window, 105}, {Start, 200}, {Window, 205}, {Start, 300}},
             TrialVerdict::Continue, TrialState::Open, 1, 0, 3},
        Case{"a fourth power cut is not given back",
             {{Start, 0}, {Window, 5}, {Start, 100}, {Window, 105}, {Start, 200}, {Window, 205}, {Start, 300},
              {Window, 305}, {Start, 400}},
             TrialVerdict::Continue, TrialState::Open, 2, 0, 3},
        Case{"a power cut before the window spends the attempt, no error",
             {{Start, 0}, {Start, 50}}, TrialVerdict::Continue, TrialState::Open, 2, 0, 0},
        // Server or link down the whole time: nothing spent, and after 72 h the trial commits.
        Case{"waiting spends no attempt", {{Start, 0}, {Window, 5}, {Waiting, 60}, {Waiting, 120}},
             TrialVerdict::Continue, TrialState::Open, 0, 0, 0},
        Case{"72 hours of waiting commit",
             [] {
               std::vector<At> e{{Start, 0}, {Window, 5}};
               // Hourly waits from 1 h to 73 h; "a clock days ahead" shows a single jump adds at
               // most one hour, so the 72 hours must be built from hourly steps.
               for (int64_t t = H; t <= 73 * H; t += H) e.push_back({Waiting, t});
               return e;
             }(),
             TrialVerdict::Commit, TrialState::Committed, 0, 0, 0},
        Case{"a clock days ahead adds one hour of waiting at most",
             {{Start, 0}, {Window, 5}, {Waiting, 10 * 24 * H}}, TrialVerdict::Continue, TrialState::Open, 0, 0, 0},
        Case{"a clock set back makes no start old enough to be good",
             {{Start, 1000}, {Window, 1005}, {Good, 10}}, TrialVerdict::Continue, TrialState::Open, 1, 0, 0},
        Case{"an error stops waiting from committing",
             [] {
               std::vector<At> e{{Start, 0}, {Window, 5}, {Error, 6}, {Start, 7}};
               // The same hourly waits run to 80 h, yet the error at 6 s keeps the trial open,
               // with one attempt and one error counted.
               for (int64_t t = H; t <= 80 * H; t += H) e.push_back({Waiting, t});
               return e;
             }(),
             TrialVerdict::Continue, TrialState::Open, 1, 1, 0},
        Case{"after a commit nothing counts",
             {{Start, 0}, {Window, 5}, {Good, 300}, {Start, 400}, {EndFailed, 401}, {Start, 402}, {EndFailed, 403},
              {Start, 404}, {EndFailed, 405}},
             TrialVerdict::Continue, TrialState::Committed, 1, 0, 0},
        Case{"a normal end is no error", {{Start, 0}, {Window, 5}, {EndOk, 50}, {Start, 60}},
             TrialVerdict::Continue, TrialState::Open, 2, 0, 0},
        Case{"no window, then killed by the starter: one error",
             {{Start, 0}, {NoWindow, 90}, {EndFailed, 91}}, TrialVerdict::Continue, TrialState::Open, 1, 1, 0}));

}  // namespace
}  // namespace zent::apply
