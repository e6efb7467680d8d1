/*
 * Counts allowed dialogs in a sliding kWindow; the fourth request within it switches to
 * suppression, which only OnNewPageLoad ends. OnDialogAnswered moves the newest entry to its
 * answer time.
 */
#include "browser/rules/PageDialogGate.h"

namespace zent {

PageDialogGate::Verdict PageDialogGate::OnDialog(Clock::time_point now) {
  if (suppressing_) return Verdict::Suppress;
  while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
  if (recent_.size() >= kAllowedDialogs) {
    suppressing_ = true;
    recent_.clear();
    return Verdict::SuppressFirst;
  }
  recent_.push_back(now);
  return Verdict::Allow;
}

void PageDialogGate::OnDialogAnswered(Clock::time_point now) {
  if (!recent_.empty() && recent_.back() < now) recent_.back() = now;
}

void PageDialogGate::OnNewPageLoad() {
  recent_.clear();
  suppressing_ = false;
}

}  // namespace zent
