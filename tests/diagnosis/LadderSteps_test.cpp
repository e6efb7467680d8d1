/*
 * Tests the ladder's pure logic on results built by hand, so no probe runs. Diagnose picks the
 * earliest failed step in ladder order and maps it, with the HTTP status where one applies, to a
 * fault and its two texts. RetryBackoff hands out waits that depend on the fault and start over
 * after a network change.
 */
#include "diagnosis/LadderSteps.h"

#include <gtest/gtest.h>

namespace zent {
namespace {

using std::chrono::seconds;

StepResult Step(LadderStep step, StepOutcome outcome, int status = 0) {
  StepResult r;
  r.step = step;
  r.outcome = outcome;
  r.httpStatus = status;
  return r;
}

// The results of a run whose first failure is at `failed` (with `status` for the HTTP step),
// the steps before it passed and the rest not run.
std::vector<StepResult> FailingAt(LadderStep failed, int status = 0) {
  std::vector<StepResult> results;
  for (int i = 0; i < kLadderSteps; ++i) {
    const auto step = static_cast<LadderStep>(i);
    // Steps are compared by enum value, so `step < failed` follows the ladder order from Link to
    // Page; values 0 to kLadderSteps-1 cover every step.
    results.push_back(Step(step, step < failed ? StepOutcome::Passed
                                 : step == failed ? StepOutcome::Failed
                                                  : StepOutcome::NotRun,
                           step == failed ? status : 0));
  }
  return results;
}

TEST(LadderSteps, TheFirstFailedStepIsTheDiagnosisWithItsTexts) {
  const struct {
    LadderStep failed;
    int status;
    Fault fault;
    const char* what;
    const char* todo;
  } cases[] = {
      {LadderStep::Link, 0, Fault::CableUnplugged, "网线未连接", "请检查网线"},
      {LadderStep::Address, 0, Fault::NoAddress, "未获得网络地址", "请检查路由器是否开机，或重新插拔网线"},
      {LadderStep::Gateway, 0, Fault::GatewaySilent, "路由器无响应", "请检查路由器的电源和网线"},
      {LadderStep::Server, 0, Fault::NoServerFound, "未找到服务器", "请确认服务器已开机并在同一网络"},
      {LadderStep::Port, 0, Fault::PortClosed, "服务器端口未开放", "请启动餐饮服务"},
      {LadderStep::Http, 0, Fault::NoHttpAnswer, "服务器无应答", "请重启餐饮服务"},
      {LadderStep::Http, 500, Fault::ServerError, "服务器出错 (HTTP %s)", "请重启餐饮服务"},
      {LadderStep::Http, 503, Fault::ServerError, "服务器出错 (HTTP %s)", "请重启餐饮服务"},
      {LadderStep::Http, 404, Fault::PageMissing, "页面不存在 (HTTP %s)", "请检查服务器地址"},
      {LadderStep::Http, 403, Fault::PageMissing, "页面不存在 (HTTP %s)", "请检查服务器地址"},
      {LadderStep::Page, 0, Fault::PageFailed, "页面未能加载", "请稍候，将自动重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LadderStepName(c.failed) + std::string(" ") + std::to_string(c.status));
    const Diagnosis d = Diagnose(FailingAt(c.failed, c.status));
    EXPECT_EQ(d.fault, c.fault);
    EXPECT_EQ(d.what, c.what);
    EXPECT_EQ(d.todo, c.todo);
    // Only ServerError and PageMissing carry the status (for example 503 stays 503); every other
    // fault expects 0.
    EXPECT_EQ(d.httpStatus, c.fault == Fault::ServerError || c.fault == Fault::PageMissing ? c.status : 0);
  }
}

TEST(LadderSteps, SkippedStepsAreNoFaultAndTheEarliestFailureWinsWhateverTheOrderGiven) {
  std::vector<StepResult> results = FailingAt(LadderStep::Port);
  results[0].outcome = StepOutcome::Skipped;  // the server is on this machine
  results[2].outcome = StepOutcome::Skipped;
  // Link and Gateway are skipped, Address passed and Port failed; a skipped step counts as no
  // failure, so Port decides.
  EXPECT_EQ(Diagnose(results).fault, Fault::PortClosed);

  // Listed backwards, a later failure first: the ladder's order decides.
  const std::vector<StepResult> backwards = {Step(LadderStep::Http, StepOutcome::Failed, 500),
                                             Step(LadderStep::Gateway, StepOutcome::Failed)};
  // Http is first in the vector, yet Gateway comes earlier on the ladder and gives GatewaySilent.
  EXPECT_EQ(Diagnose(backwards).fault, Fault::GatewaySilent);

  std::vector<StepResult> allPassed = FailingAt(LadderStep::Page);
  allPassed.back().outcome = StepOutcome::Passed;
  // Every step passed, or no results at all, gives a default Diagnosis.
  EXPECT_EQ(Diagnose(allPassed), Diagnosis{});
  EXPECT_EQ(Diagnose({}), Diagnosis{});
}

TEST(RetryBackoff, DoublesToThirtySecondsForFaultsFixedHereAndAsksAtMostEveryFiveSecondsElsewhere) {
  const auto waits = [](Fault fault) {
    RetryBackoff backoff;
    std::vector<seconds> list;
    for (int i = 0; i < 7; ++i) list.push_back(backoff.Next(fault));
    return list;
  };
  // Seven calls: the wait doubles 2, 4, 8, 16, then 32 is capped to 30; the other list caps the
  // same doubling at 5, so 8 becomes 5.
  const std::vector<seconds> doubling = {seconds(2), seconds(4), seconds(8), seconds(16), seconds(30), seconds(30), seconds(30)};
  const std::vector<seconds> elsewhere = {seconds(2), seconds(4), seconds(5), seconds(5), seconds(5), seconds(5), seconds(5)};
  for (Fault f : {Fault::CableUnplugged, Fault::NoAddress, Fault::NoServerFound}) EXPECT_EQ(waits(f), doubling);
  for (Fault f : {Fault::GatewaySilent, Fault::PortClosed, Fault::NoHttpAnswer, Fault::ServerError,
                  Fault::PageMissing, Fault::PageFailed})
    EXPECT_EQ(waits(f), elsewhere);

  RetryBackoff backoff;
  for (int i = 0; i < 5; ++i) backoff.Next(Fault::CableUnplugged);
  // After five calls the wait has reached 30; NetworkChanged starts the sequence over at 2, then
  // 4.
  backoff.NetworkChanged();
  EXPECT_EQ(backoff.Next(Fault::CableUnplugged), seconds(2));
  EXPECT_EQ(backoff.Next(Fault::CableUnplugged), seconds(4));
}

}  // namespace
}  // namespace zent
