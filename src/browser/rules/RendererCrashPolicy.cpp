/*
 * OnCrash keeps the planned reload times of the last kWindow and returns the delay for the next
 * one. OnLoadStarted marks a planned reload as overtaken, and TakePlannedReload consumes the plan.
 */
#include "browser/rules/RendererCrashPolicy.h"

#include <algorithm>

namespace zent {

std::chrono::milliseconds RendererCrashPolicy::OnCrash(Clock::time_point now) {
  using std::chrono::milliseconds;
  // A quiet minute since the last reload forgives everything.
  if (!reloads_.empty() && now - reloads_.back() >= kWindow) {
    reloads_.clear();
    pause_ = milliseconds{0};
  }
  while (!reloads_.empty() && now - reloads_.front() >= kWindow) reloads_.pop_front();

  milliseconds delay{0};
  if (reloads_.size() >= static_cast<size_t>(kFreeReloads) || pause_.count() > 0) {
    // While crashes keep coming inside the window, the pauses run 5, 10, 20, 30, 30 seconds.
    pause_ = pause_.count() == 0 ? kFirstPause : std::min(pause_ * 2, kMaxPause);
    delay = pause_;
    // Never more than kFreeReloads reloads inside any one window.
    if (reloads_.size() >= static_cast<size_t>(kFreeReloads)) {
      const auto oldest = reloads_[reloads_.size() - kFreeReloads];
      const auto roomAt = oldest + kWindow;
      // If the oldest of the last three planned reloads lies 10 s back and the pause is shorter,
      // the delay grows to 50 s.
      if (roomAt > now + delay) delay = std::chrono::ceil<milliseconds>(roomAt - now);
    }
  }
  reloads_.push_back(now + delay);
  planned_ = true;
  overtaken_ = false;
  return delay;
}

bool RendererCrashPolicy::TakePlannedReload() {
  const bool load = planned_ && !overtaken_;
  planned_ = overtaken_ = false;
  return load;
}

}  // namespace zent
