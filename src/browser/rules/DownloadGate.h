// How many downloads a page may start, how fast and how large: a page that offers files in a
// loop must not keep the counter in save dialogs or fill the disk. Refusals are counted and
// reported at most once a minute, so the log does not grow with the page's loop either. The
// clock is the caller's.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace zent {

class DownloadGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kRunningAtOnce = 2;
  static constexpr int kPerMinute = 6;
  static constexpr std::int64_t kMaxBytes = std::int64_t{512} << 20;
  static constexpr std::chrono::seconds kReportEvery{60};

  enum class Verdict { Admitted, TooMany, TooFast };

  // A page offers a file: admitted ones count as running until Finished().
  Verdict Admit(Clock::time_point now);
  void Finished();
  // Whether a download of `bytes` (received so far, or announced) is over the cap.
  static bool TooLarge(std::int64_t bytes) { return bytes > kMaxBytes; }

  // The number refused since the last report, once kReportEvery has passed since it (or at the
  // first refusal); nullopt when there is nothing to report yet.
  std::optional<int> RefusedToReport(Clock::time_point now);

 private:
  int running_ = 0;
  std::deque<Clock::time_point> admitted_;  // admissions of the last minute
  int refused_ = 0;
  std::optional<Clock::time_point> lastReport_;
};

}  // namespace zent
