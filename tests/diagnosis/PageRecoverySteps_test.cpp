#include "diagnosis/PageRecoverySteps.h"

#include <gtest/gtest.h>

namespace zent {
namespace {

RecoveryActions Show() { return {.showPanel = true, .runLadder = true}; }
RecoveryActions RunLadder() { return {.runLadder = true}; }
RecoveryActions Idle() { return {.idleLadder = true}; }
RecoveryActions Reload() { return {.reload = true}; }

std::vector<StepResult> HttpStep(StepOutcome outcome) {
  StepResult http;
  http.step = LadderStep::Http;
  http.outcome = outcome;
  return {http};
}

TEST(PageRecoverySteps, WhileConnectingTheLadderWaitsAMomentAndReloadsOnceTheServerAnswers) {
  PageRecoverySteps steps;
  EXPECT_EQ(steps.Connecting(1000), RecoveryActions{});
  EXPECT_EQ(steps.Tick(2500), RecoveryActions{}) << "a server that answers at once costs no run";
  EXPECT_EQ(steps.Tick(3000), RunLadder());
  EXPECT_EQ(steps.Tick(9000), RecoveryActions{}) << "already running";
  EXPECT_EQ(steps.PageLost(), RecoveryActions{}) << "the connect sequence retries by itself";
  EXPECT_EQ(steps.LadderReport(HttpStep(StepOutcome::Failed), false), RecoveryActions{});
  EXPECT_EQ(steps.LadderReport(HttpStep(StepOutcome::NotRun), false), RecoveryActions{});
  EXPECT_EQ(steps.LadderReport(HttpStep(StepOutcome::Passed), true), RecoveryActions{})
      << "a page still loading (slow, or held by its own dialog) is not cut short";
  EXPECT_EQ(steps.LadderReport(HttpStep(StepOutcome::Passed), false), Reload());
  EXPECT_EQ(steps.PageShown(), Idle());
  EXPECT_TRUE(steps.PageIsShown());
  EXPECT_FALSE(steps.Diagnosing());
}

TEST(PageRecoverySteps, AShownPageLostOrSilentFor15SecondsBringsThePanelAndTheLadder) {
  PageRecoverySteps steps;
  steps.Connecting(0);
  EXPECT_EQ(steps.PageShown(), RecoveryActions{}) << "the page came before any run";

  // The port goes silent, and answers again within the 15 s: nothing happens.
  steps.ServerReachable(false, 10'000);
  EXPECT_EQ(steps.Tick(20'000), RecoveryActions{});
  steps.ServerReachable(true, 21'000);
  EXPECT_EQ(steps.Tick(40'000), RecoveryActions{});
  // Silent for good: the panel at 15 s (a second report does not move the start).
  steps.ServerReachable(false, 50'000);
  steps.ServerReachable(false, 52'000);
  EXPECT_EQ(steps.Tick(64'999), RecoveryActions{});
  EXPECT_EQ(steps.Tick(65'000), Show());
  EXPECT_EQ(steps.LadderReport(HttpStep(StepOutcome::Passed), false), Reload());
  EXPECT_EQ(steps.PageShown(), Idle());

  // A main-frame load that fails after the page was shown.
  EXPECT_EQ(steps.PageLost(), Show());
  EXPECT_EQ(steps.PageLost(), (RecoveryActions{.showPanel = true}));
  // A report that crosses the page's return reloads nothing.
  steps.PageShown();
  EXPECT_EQ(steps.LadderReport(HttpStep(StepOutcome::Passed), false), RecoveryActions{});
}

}  // namespace
}  // namespace zent
