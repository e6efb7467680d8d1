// Watches the page's main-frame loads: each end is logged ("LoadEnd"/"LoadError") and put
// to the load-end rules, whose actions are carried out here (a retry, the connection's
// retry timer, the flag script) or reported (the server page is up, the page was lost). A load broken by a
// renderer that died is left alone here when the crash recovery plans the page's reload.
#pragma once

#include <QObject>
#include <functional>

#include "browser/rules/LoadEndRules.h"

class QUrl;
class QWebEngineLoadingInfo;

namespace zent {

class BrowserEngine;
class ServerConnection;

// How a main-frame load ended, in the load-end rules' terms.
LoadEnd LoadEndOf(const QWebEngineLoadingInfo& info);

class PageLoadWatch : public QObject {
  Q_OBJECT
 public:
  PageLoadWatch(BrowserEngine& engine, ServerConnection& connection, bool secondary,
                std::function<void()> onConnected, std::function<bool()> crashReloadPlanned,
                std::function<void(const QUrl& failed)> onPageLost, QObject* parent = nullptr);

  // A main-frame load is under way and the page is arriving: its server answered (the engine's
  // progress went past the 10 % a load starts with). A load still waiting for its first answer
  // is not counted: reloading it loses nothing.
  bool PageArriving() const { return loading_ && progress_ > 10; }

 private:
  void OnLoadingChanged(const QWebEngineLoadingInfo& info);

  BrowserEngine& engine_;
  ServerConnection& connection_;
  bool secondary_;
  std::function<void()> onConnected_;
  std::function<bool()> crashReloadPlanned_;
  std::function<void(const QUrl&)> onPageLost_;
  LoadEndRules rules_;
  bool loading_ = false;
  int progress_ = 0;
};

}  // namespace zent
