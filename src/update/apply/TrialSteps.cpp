#include "update/apply/TrialSteps.h"

#include <algorithm>

namespace zent::apply {

int64_t TrialSteps::SinceLastReport(int64_t now) const {
  return std::clamp<int64_t>(now - record_.lastReport, 0, TrialRules::kMaxWaitPerReport);
}

TrialVerdict TrialSteps::Start(int64_t now) {
  if (!Open()) return TrialVerdict::Continue;
  if (record_.running) {
    // The start before never ended: the power went or the session was killed. Not the new
    // version's fault once its window was up; before that nobody can tell, so the attempt stays
    // spent, but it is no error either.
    if (record_.windowShown && !record_.startWaited && record_.refunds < rules_.maxRefunds) {
      ++record_.refunds;
      --record_.attempts;
      record_.reason = "the start before ended without a word after its window was shown: given back";
    } else {
      record_.reason = "the start before ended without a word";
    }
  }
  ++record_.attempts;
  record_.running = true;
  record_.windowShown = false;
  record_.startWaited = false;
  record_.lastStart = now;
  record_.lastReport = now;
  return TrialVerdict::Continue;
}

TrialVerdict TrialSteps::WindowShown(int64_t now) {
  if (!Open() || !record_.running) return TrialVerdict::Continue;
  record_.windowShown = true;
  record_.lastReport = std::max(record_.lastReport, now);
  return TrialVerdict::Continue;
}

TrialVerdict TrialSteps::Ended(int64_t now, bool failed, const std::string& how) {
  // A start an error already settled is not charged twice (the starter ends a program that
  // showed no window, and then sees it killed).
  if (!Open() || !record_.running) return TrialVerdict::Continue;
  if (failed) return Error(now, how);
  record_.running = false;
  record_.lastReport = std::max(record_.lastReport, now);
  return TrialVerdict::Continue;
}

TrialVerdict TrialSteps::Error(int64_t now, const std::string& reason) {
  if (!Open()) return TrialVerdict::Continue;
  errorCounted_ = true;
  ++record_.errors;
  record_.running = false;  // the start under way is settled: neither given back nor charged again
  record_.lastReport = std::max(record_.lastReport, now);
  record_.reason = "error " + std::to_string(record_.errors) + " of " + std::to_string(rules_.errorsToRollBack) +
                   ": " + reason;
  if (record_.errors < rules_.errorsToRollBack) return TrialVerdict::Continue;
  record_.state = TrialState::RolledBack;
  return TrialVerdict::RollBack;
}

TrialVerdict TrialSteps::NoWindowCheck(int64_t now) {
  if (!Open() || !record_.running || record_.windowShown || now < record_.lastStart ||
      now - record_.lastStart < rules_.windowSeconds)
    return TrialVerdict::Continue;
  return Error(now, "no window within " + std::to_string(rules_.windowSeconds) + " s");
}

TrialVerdict TrialSteps::Good(int64_t now) {
  if (!Open() || !record_.running || !record_.windowShown) return TrialVerdict::Continue;
  // A clock set back makes the start look younger, never older: no early commit.
  if (now < record_.lastStart || now - record_.lastStart < rules_.healthSeconds) return TrialVerdict::Continue;
  record_.state = TrialState::Committed;
  record_.lastReport = now;
  record_.reason = "good: the page loaded and the program stayed up for " +
                   std::to_string(now - record_.lastStart) + " s";
  return TrialVerdict::Commit;
}

TrialVerdict TrialSteps::Waiting(int64_t now) {
  if (!Open()) return TrialVerdict::Continue;
  record_.waitingSeconds += SinceLastReport(now);
  record_.lastReport = std::max(record_.lastReport, now);
  if (record_.running && !record_.startWaited) {
    // Waiting for the server or the network is nobody's fault: this start spends no attempt.
    record_.startWaited = true;
    --record_.attempts;
  }
  record_.reason = "waiting for the server or the network";
  if (record_.errors > 0 || record_.waitingSeconds < rules_.waitingToCommit) return TrialVerdict::Continue;
  record_.state = TrialState::Committed;
  record_.reason = "good: waited " + std::to_string(record_.waitingSeconds / 3600) + " h without an error";
  return TrialVerdict::Commit;
}

}  // namespace zent::apply
