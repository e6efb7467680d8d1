// The process-wide tap state of the floating restore button: one tap counter and its watcher
// thread. The module's initialisation starts the watcher; its finalisation stops and frees
// it. The window side (FloatButton) only calls CountTap and RestartTapWatch.
#pragma once

#include "browser/rules/TapCounter.h"

namespace zent {

// Starts the watcher (once; later calls do nothing).
void InitializeFloatButtonTaps();
// Asks the watcher to end, wakes it and waits for it.
void FinalizeFloatButtonTaps();

// The module's counter.
TapCounter& FloatButtonTapCounter();
// One tap: true when it completes a burst (the counter is then 0).
bool CountTap();
void ResetTaps();
// Wakes the watcher so that it clears the burst when its window has passed; does nothing
// before initialisation or after finalisation.
void RestartTapWatch();

// Initialisation and finalisation tied to a scope (the program's run).
class FloatButtonTapsScope {
 public:
  FloatButtonTapsScope() { InitializeFloatButtonTaps(); }
  ~FloatButtonTapsScope() { FinalizeFloatButtonTaps(); }
  FloatButtonTapsScope(const FloatButtonTapsScope&) = delete;
  FloatButtonTapsScope& operator=(const FloatButtonTapsScope&) = delete;
};

}  // namespace zent
