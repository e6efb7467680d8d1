#include "browser/window/PageRecovery.h"

#include <QTimer>
#include <chrono>

#include "browser/QtText.h"
#include "browser/window/FaultNotice.h"
#include "browser/window/LoadingPanel.h"
#include "common/FileLog.h"
#include "common/LogText.h"
#include "common/TextFill.h"
#include "netcheck/NetCheck.h"

namespace zent {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PageRecovery::PageRecovery(LoadingPanel& panel, Wiring wiring, QObject* parent)
    : QObject(parent), panel_(panel), wiring_(std::move(wiring)) {
  // Reports arrive on the worker's and the watch's threads and are handed to this one; a call
  // posted to an object that has gone is dropped by the toolkit.
  worker_ = std::make_unique<LadderWorker>(MachineLadderProbes(), [this](const LadderRun& run) {
    QMetaObject::invokeMethod(this, [this, run] { OnRun(run); }, Qt::QueuedConnection);
  });
  SetNetCheckServerListener([this](bool reachable) {
    QMetaObject::invokeMethod(this, [this, reachable] { ServerReachable(reachable); }, Qt::QueuedConnection);
  });
}

FaultNotice& PageRecovery::Notice() {
  FaultNotice& notice = panel_.Notice();
  if (!noticeWired_) {
    connect(&notice, &FaultNotice::tryNowClicked, this, [this] { worker_->TryNow(); });
    noticeWired_ = true;
  }
  return notice;
}

PageRecovery::~PageRecovery() {
  // After this the watch calls nothing of ours; the worker ends its run at once.
  SetNetCheckServerListener({});
  worker_.reset();
}

void PageRecovery::Connecting() {
  lost_.clear();
  Apply(steps_.Connecting(NowMs()));
  // A precise timer: a coarse one may fire early, before the steps' time has come.
  QTimer::singleShot(PageRecoverySteps::kQuietStartMs + 50, Qt::PreciseTimer, this, &PageRecovery::Tick);
}

void PageRecovery::PageShown() {
  lost_.clear();
  shownLine_.clear();
  Apply(steps_.PageShown());
}

void PageRecovery::PageLost(const QUrl& url) {
  lost_ = url;
  Apply(steps_.PageLost());
}

void PageRecovery::ServerReachable(bool reachable) {
  Apply(steps_.ServerReachable(reachable, NowMs()));
  // The port answers again: ask at once instead of at the back-off's pace.
  if (reachable && steps_.Diagnosing()) worker_->TryNow();
  if (!reachable) QTimer::singleShot(PageRecoverySteps::kSilentMs + 50, Qt::PreciseTimer, this, &PageRecovery::Tick);
}

void PageRecovery::Tick() { Apply(steps_.Tick(NowMs())); }

LadderTarget PageRecovery::Target() const {
  LadderTarget target = wiring_.target();
  target.pageArriving = wiring_.pageArriving();
  // A lost page is asked for itself: it is the one to come back.
  if (lost_.scheme() == QLatin1String("http") && !target.host.empty()) target.pageAddress = FromQt(lost_.toString());
  return target;
}

void PageRecovery::Apply(const RecoveryActions& actions) {
  if (actions.showPanel) {
    AppLog().Log(1, "Page lost: the diagnosis panel covers it until its server answers");
    wiring_.showPanel();
  }
  if (actions.runLadder) worker_->Diagnose(Target());
  if (actions.idleLadder) worker_->Idle();
  if (actions.reload) wiring_.reload(lost_);
}

void PageRecovery::OnRun(const LadderRun& run) {
  if (!steps_.Diagnosing()) return;  // the page came back meanwhile
  const Diagnosis d = Diagnose(run.results);
  std::string what = Translate(d.what);
  if (d.httpStatus) what = FillText(what, std::to_string(d.httpStatus));
  const std::string todo = Translate(d.todo);
  const LadderTarget target = Target();
  HelpDeskCard card = wiring_.card();
  card.address = run.address;
  card.mac = run.mac;
  card.server = target.pageAddress;
  const bool pageLoading = wiring_.pageArriving();
  // Every check passed and the page is still loading: nothing is wrong yet, only slow.
  const bool onlySlow = d.fault == Fault::PageFailed && pageLoading;
  if (onlySlow) Notice().Clear();
  if (d.fault != Fault::None && !onlySlow) {
    Notice().ShowDiagnosis(what, todo, static_cast<int>(run.nextIn.count()), run.results, card);
    const std::string line = what + " — " + todo;
    if (line != shownLine_) {
      AppLog().Log(1, "Diagnosis: " + LogSafe(line));
      shownLine_ = line;
    }
  }
  // The server may have been found meanwhile: the next run asks it (at once when it changed).
  worker_->Diagnose(target);
  Apply(steps_.LadderReport(run.results, pageLoading));
}

}  // namespace zent
