#include "browser/rules/LoadEndRules.h"

namespace zent {

int LoadEndStatus(const LoadEnd& end) {
  switch (end.kind) {
    case LoadEndKind::Succeeded: return 200;
    case LoadEndKind::HttpStatus: return end.httpStatus;
    case LoadEndKind::Stopped: return -3;
    case LoadEndKind::Error: return 0;
  }
  return 0;
}

void LoadEndRules::OnStarted() {
  if (retryStarting_) {
    retryStarting_ = false;
    return;
  }
  loadErrored_ = false;
}

LoadEndActions LoadEndRules::OnEnded(const LoadEnd& end, bool continuousFind, bool isSubMonitor) {
  LoadEndActions actions;
  retryStarting_ = false;
  if (end.crashRecoveryReloads) return actions;
  // The end of a retried load hands reconnecting back to the connection timer.
  if (loadErrored_) {
    actions.rearmTimer = continuousFind;
    loadErrored_ = false;
    return actions;
  }
  if (end.kind == LoadEndKind::Error) {
    // While connecting the load is retried; afterwards the page is lost until it loads again.
    if (continuousFind && !end.aboutBlank) {
      loadErrored_ = true;
      retryStarting_ = true;
      actions.retryLoad = true;
    }
    actions.pageLost = !continuousFind && !end.aboutBlank;
    return actions;
  }
  actions.runFlagScript = !isSubMonitor;
  if (end.aboutBlank) return actions;
  const int status = LoadEndStatus(end);
  actions.pageLost = !continuousFind && status >= 500;
  if (status == 200) {
    actions.connected = true;
  } else if ((status >= 300 && status <= 399) || status == 500 || status == -3) {
    // A redirect, a server-side fault on a page that did arrive, or a stop: no reconnect.
  } else {
    actions.rearmTimer = continuousFind;
  }
  return actions;
}

}  // namespace zent
