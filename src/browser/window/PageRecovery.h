// Carries out PageRecoverySteps for the main window: runs the diagnostic ladder on its worker
// while the page cannot be shown, puts the diagnosis on the loading panel (and one log line
// when it changes), and has the page loaded again once its server answers. The window's thread
// never waits on the ladder: the worker's runs come back posted, and the network watch's word
// on the server's port likewise.
#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

#include "diagnosis/HelpDeskCard.h"
#include "diagnosis/LadderWorker.h"
#include "diagnosis/PageRecoverySteps.h"

namespace zent {

class FaultNotice;
class LoadingPanel;

class PageRecovery : public QObject {
  Q_OBJECT
 public:
  struct Wiring {
    std::function<LadderTarget()> target;            // the page's server now
    std::function<void()> showPanel;                 // the loading panel over the page
    std::function<void(const QUrl& lost)> reload;    // load the page again (the lost one when not empty)
    std::function<bool()> pageArriving;              // the page is arriving (its server answered a load under way)
    std::function<HelpDeskCard()> card;              // the help desk's card but the address and MAC
  };

  PageRecovery(LoadingPanel& panel, Wiring wiring, QObject* parent);
  ~PageRecovery() override;

  // The loading panel went up for the first page (or a new server's).
  void Connecting();
  // The page loaded.
  void PageShown();
  // A main-frame load of `url` failed after the page was shown.
  void PageLost(const QUrl& url);

 private:
  void ServerReachable(bool reachable);
  void Tick();
  void Apply(const RecoveryActions& actions);
  void OnRun(const LadderRun& run);
  LadderTarget Target() const;
  FaultNotice& Notice();  // the panel's, wired to "try now" when first used

  LoadingPanel& panel_;
  Wiring wiring_;
  PageRecoverySteps steps_;
  std::unique_ptr<LadderWorker> worker_;
  QUrl lost_;
  std::string shownLine_;  // the diagnosis last logged
  bool noticeWired_ = false;
};

}  // namespace zent
