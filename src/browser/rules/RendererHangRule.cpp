#include "browser/rules/RendererHangRule.h"

namespace zent {

RendererHangRule::Action RendererHangRule::OnTick(Clock::time_point now, PageState page) {
  const bool loopStood = lastTick_ && now - *lastTick_ > kLoopStall;
  lastTick_ = now;
  if (ended_) return Action::Wait;
  if (!page.rendererRunning) {
    firstUnanswered_.reset();
    return Action::Wait;
  }
  // The renderer waits for the dialog's answer; a loop that stood still may hold answers
  // not delivered yet. Neither tells anything about the page.
  if (page.dialogOpen) {
    firstUnanswered_.reset();
    return Action::Wait;
  }
  if (loopStood) firstUnanswered_.reset();
  if (firstUnanswered_) {
    const auto limit = page.loading ? kHangAfterWhileLoading : kHangAfter;
    if (now - *firstUnanswered_ >= limit) {
      ended_ = true;
      return Action::EndRenderer;
    }
  } else {
    firstUnanswered_ = now;
  }
  return Action::Probe;
}

void RendererHangRule::OnAnswer() { firstUnanswered_.reset(); }

void RendererHangRule::OnNavigation() { firstUnanswered_.reset(); }

void RendererHangRule::OnRendererGone() {
  firstUnanswered_.reset();
  ended_ = false;
}

std::chrono::milliseconds RendererHangRule::Unanswered(Clock::time_point now) const {
  if (!firstUnanswered_) return std::chrono::milliseconds{0};
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - *firstUnanswered_);
}

}  // namespace zent
