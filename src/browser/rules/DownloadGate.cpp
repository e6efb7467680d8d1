/*
 * Admit drops admissions older than a minute, then refuses when kRunningAtOnce downloads still run
 * or kPerMinute were admitted within that minute. Finished frees a running slot, and
 * RefusedToReport hands out the refusal count at most once per kReportEvery.
 */
#include "browser/rules/DownloadGate.h"

namespace zent {

DownloadGate::Verdict DownloadGate::Admit(Clock::time_point now) {
  while (!admitted_.empty() && now - admitted_.front() >= std::chrono::minutes(1)) admitted_.pop_front();
  Verdict verdict = Verdict::Admitted;
  // The running count is checked first, so a page that hits both limits is told TooMany.
  if (running_ >= kRunningAtOnce) verdict = Verdict::TooMany;
  else if (static_cast<int>(admitted_.size()) >= kPerMinute) verdict = Verdict::TooFast;
  if (verdict != Verdict::Admitted) {
    ++refused_;
    return verdict;
  }
  ++running_;
  admitted_.push_back(now);
  return verdict;
}

void DownloadGate::Finished() {
  if (running_ > 0) --running_;
}

std::optional<int> DownloadGate::RefusedToReport(Clock::time_point now) {
  if (refused_ == 0) return std::nullopt;
  if (lastReport_ && now - *lastReport_ < kReportEvery) return std::nullopt;
  lastReport_ = now;
  const int refused = refused_;
  refused_ = 0;
  return refused;
}

}  // namespace zent
