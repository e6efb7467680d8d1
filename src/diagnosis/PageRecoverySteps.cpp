/*
 * Tracks the page's state (Connecting, Shown, Lost) and turns each event into RecoveryActions for
 * the caller. `diagnosing_` makes runLadder come only once per outage, until PageShown returns
 * idleLadder. Tick is called with the same clock as Connecting and ServerReachable, and it turns a
 * quiet connect or a long silence into a diagnosis.
 */
#include "diagnosis/PageRecoverySteps.h"

namespace zent {

RecoveryActions PageRecoverySteps::Diagnose() {
  RecoveryActions actions;
  actions.runLadder = !diagnosing_;
  diagnosing_ = true;
  return actions;
}

RecoveryActions PageRecoverySteps::Connecting(int64_t now) {
  phase_ = Phase::Connecting;
  connectingSince_ = now;
  silent_ = false;
  return {};
}

RecoveryActions PageRecoverySteps::PageShown() {
  RecoveryActions actions;
  phase_ = Phase::Shown;
  actions.idleLadder = diagnosing_;
  diagnosing_ = false;
  silent_ = false;
  return actions;
}

RecoveryActions PageRecoverySteps::PageLost() {
  // While connecting, a loss changes nothing. Tick starts the diagnosis after kQuietStartMs
  // instead.
  if (phase_ == Phase::Connecting) return {};  // the connect sequence retries; the panel is up
  phase_ = Phase::Lost;
  RecoveryActions actions = Diagnose();
  actions.showPanel = true;
  return actions;
}

RecoveryActions PageRecoverySteps::ServerReachable(bool reachable, int64_t now) {
  // The silence is timed from its first unreachable report: repeated reports do not move
  // `silentSince_`, and a reachable one clears it.
  if (!reachable && !silent_) silentSince_ = now;
  silent_ = !reachable;
  return {};
}

RecoveryActions PageRecoverySteps::Tick(int64_t now) {
  switch (phase_) {
    case Phase::Connecting:
      if (now - connectingSince_ >= kQuietStartMs) return Diagnose();
      return {};
    case Phase::Shown:
      // PageLost moves the phase to Lost, so this fires once per silence.
      if (silent_ && now - silentSince_ >= kSilentMs) return PageLost();
      return {};
    case Phase::Lost:
      return {};
  }
  return {};
}

RecoveryActions PageRecoverySteps::LadderReport(const std::vector<StepResult>& results, bool pageLoading) {
  RecoveryActions actions;
  if (phase_ == Phase::Shown || pageLoading) return actions;  // crossed the page's return, or it is coming
  for (const StepResult& r : results) {
    // Only a passed Http step asks for a reload. Skipped, failed and NotRun steps leave it false.
    if (r.step == LadderStep::Http) actions.reload = r.outcome == StepOutcome::Passed;
  }
  return actions;
}

}  // namespace zent
