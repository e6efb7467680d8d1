/*
 * Turns each end of a page load into a LoadEnd, logs it, and lets the load rules decide what
 * follows. The watch then carries out the actions the rules return: a queued retry of the failed
 * address, rearming the connection's timer, setting a page flag by script, and the connected and
 * page-lost callbacks. Whether a crash reload is planned and whether the connection is in
 * continuous find are read anew at each end and passed into that decision.
 */
#include "browser/engine/PageLoadWatch.h"

#include <QWebEngineLoadingInfo>

#include "browser/QtText.h"
#include "browser/engine/BrowserEngine.h"
#include "browser/engine/BrowserPage.h"
#include "common/FileLog.h"
#include "common/LogText.h"
#include "connection/ServerConnection.h"

namespace zent {

LoadEnd LoadEndOf(const QWebEngineLoadingInfo& info) {
  LoadEnd end;
  // Exact comparison, so about:blank with a fragment or query added does not count.
  end.aboutBlank = info.url() == QUrl(QStringLiteral("about:blank"));
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      end.kind = LoadEndKind::Succeeded;
      break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      end.kind = LoadEndKind::Stopped;
      break;
    default:
      // An error status page arrives as a failure in the HTTP status domain; everything
      // else (connection, name resolution, certificate, internal) is a load error.
      if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        end.kind = LoadEndKind::HttpStatus;
        // A 404 error page, for instance, ends as HttpStatus with httpStatus 404.
        end.httpStatus = info.errorCode();
      } else {
        end.kind = LoadEndKind::Error;
      }
      break;
  }
  return end;
}

namespace {

void LogLoadEnd(const QWebEngineLoadingInfo& info, const LoadEnd& end) {
  // The address and the engine's text are the page's, or carry its text.
  const std::string url = LogSafe(FromQt(info.url().toString()));
  if (end.kind == LoadEndKind::Error) {
    AppLog().LogFmt(2, "LoadError: %d %s %s", info.errorCode(), LogSafe(FromQt(info.errorString())).c_str(),
                    url.c_str());
  } else {
    AppLog().LogFmt(0, "LoadEnd: %d %s", LoadEndStatus(end), url.c_str());
  }
}

}  // namespace

PageLoadWatch::PageLoadWatch(BrowserEngine& engine, ServerConnection& connection, bool secondary,
                             std::function<void()> onConnected, std::function<bool()> crashReloadPlanned,
                             std::function<void(const QUrl& failed)> onPageLost, QObject* parent)
    : QObject(parent),
      engine_(engine),
      connection_(connection),
      secondary_(secondary),
      onConnected_(std::move(onConnected)),
      crashReloadPlanned_(std::move(crashReloadPlanned)),
      onPageLost_(std::move(onPageLost)) {
  connect(engine_.Page(), &QWebEnginePage::loadingChanged, this, &PageLoadWatch::OnLoadingChanged);
  connect(engine_.Page(), &QWebEnginePage::loadProgress, this, [this](int progress) { progress_ = progress; });
}

void PageLoadWatch::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    loading_ = true;
    // Progress restarts at zero with each load and loadProgress raises it from there.
    progress_ = 0;
    rules_.OnStarted();
    return;
  }
  loading_ = false;
  LoadEnd end = LoadEndOf(info);
  end.crashRecoveryReloads = crashReloadPlanned_();
  LogLoadEnd(info, end);
  const LoadEndActions actions = rules_.OnEnded(end, connection_.Steps().ContinuousFind(), secondary_);
  if (actions.retryLoad) {
    const QUrl failed = info.url();
    // Queued, so the retry starts after this loadingChanged handler has returned rather than
    // inside the engine's callback.
    QMetaObject::invokeMethod(this, [this, failed] { engine_.Load(failed); }, Qt::QueuedConnection);
  }
  if (actions.rearmTimer) connection_.PageFailed();
  if (actions.runFlagScript) engine_.Page()->runJavaScript(QStringLiteral("inLumo7Browser=true"));
  if (actions.connected && onConnected_) onConnected_();
  if (actions.pageLost && onPageLost_) onPageLost_(info.url());
}

}  // namespace zent
