/*
 * On and Off return None for the sub-monitor window or when the window already has the requested
 * state.
 */
#include "browser/rules/FullScreenState.h"

namespace zent {

FullScreenChange FullScreenState::On() const {
  return isSubMonitor_ || isFullScreen_ ? FullScreenChange::None : FullScreenChange::Enter;
}

FullScreenChange FullScreenState::Off() const {
  return isSubMonitor_ || !isFullScreen_ ? FullScreenChange::None : FullScreenChange::Leave;
}

}  // namespace zent
