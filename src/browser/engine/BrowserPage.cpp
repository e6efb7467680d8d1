/*
 * Carries out the kiosk page policy by overriding the engine page's hooks. Main-frame navigations
 * are judged by AllowedHosts against the current server host, and each script dialog passes the
 * PageDialogGate before it runs and reports back once answered. Each new window is a single
 * PopupPage whose requested target is checked and then loaded here. The loading flag, kept from
 * loadingChanged, resets the dialog gate on each new load and lets a file chooser stop a running
 * load.
 */
#include "browser/engine/BrowserPage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>

#include "browser/QtText.h"
#include "browser/engine/PopupPage.h"
#include "common/FileLog.h"
#include "common/LogText.h"

namespace zent {

// Counts a dialog as open while the engine's dialog runs.
struct BrowserPage::OpenDialog {
  // Counter held for a scope: openDialogs_ rises while the engine's dialog runs and falls on any
  // exit, exceptions included, so nested dialogs are counted too.
  explicit OpenDialog(BrowserPage& page) : page_(page) { ++page_.openDialogs_; }
  ~OpenDialog() { --page_.openDialogs_; }
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;
  BrowserPage& page_;
};

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  connect(this, &QWebEnginePage::certificateError, this,
          [](QWebEngineCertificateError error) { error.acceptCertificate(); });
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    // Succeeded, stopped and failed all clear the flag; only a start resets the dialog gate, so
    // the dialog limit counts per page load.
    loading_ = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    if (loading_) dialogGate_.OnNewPageLoad();
  });
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                           const QString&) {
  if (!consoleHook_) return;
  // The engine must never see a failure of the command channel.
  try {
    consoleHook_(FromQt(message));
  } catch (...) {
  }
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
  // One catcher at a time: a page opening windows in a loop cannot pile up pages.
  if (pendingPopup_) pendingPopup_->deleteLater();
  auto* popup = new PopupPage(profile(), this);  // owned by this page (Qt parent)
  // Queued: the engine is inside its navigation callback when the target arrives.
  // A refused target is not even started: the main frame's check would refuse it again.
  connect(popup, &PopupPage::targetRequested, this,
          [this](const QUrl& url) {
            if (NavigationAllowed(url)) load(url);
          },
          Qt::QueuedConnection);
  pendingPopup_ = popup;
  return popup;
}

bool BrowserPage::NavigationAllowed(const QUrl& url) {
  const QString scheme = url.scheme();
  const QString host = url.host();
  switch (allowedHosts_.Judge(FromQt(scheme), FromQt(host), FromQt(url.path()), serverHost_)) {
    case AllowedHosts::Verdict::Allow:
      return true;
    case AllowedHosts::Verdict::RefuseHost:
      // A page retrying one refused host logs a single line; a different host or a refused scheme
      // in between lets it be logged again.
      if (host != lastRefused_) {
        lastRefused_ = host;
        AppLog().Log(1, "Navigation refused, host not in [Kiosk] AllowedHosts: " + LogSafe(FromQt(host)));
      }
      return false;
    case AllowedHosts::Verdict::RefuseScheme:
      // Stored with its ":" so a scheme cannot be mistaken for a host of the same name.
      if (scheme + QLatin1Char(':') != lastRefused_) {
        lastRefused_ = scheme + QLatin1Char(':');
        AppLog().Log(1, "Navigation refused, only http, https and about:blank pass with [Kiosk] AllowedHosts: " +
                            LogSafe(FromQt(scheme), 64) + ":");
      }
      return false;
  }
  return false;
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Pop-ups arrive here too: their target is loaded in this page.
  if (isMainFrame && !NavigationAllowed(url)) return false;
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                     const QStringList& acceptedMimeTypes) {
  // A running load is stopped before the engine's own chooser opens; the chosen files are returned
  // unchanged.
  if (loading_) triggerAction(QWebEnginePage::Stop);
  return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

bool BrowserPage::DialogAllowed(const QUrl& securityOrigin) {
  // SuppressFirst is the first refusal once the limit is passed and the only one logged; later
  // ones are refused silently until the next load resets the gate.
  switch (dialogGate_.OnDialog(PageDialogGate::Clock::now())) {
    case PageDialogGate::Verdict::Allow: return true;
    case PageDialogGate::Verdict::SuppressFirst:
      AppLog().Log(1, "Page dialogs suppressed until the next page load: more than " +
                          std::to_string(PageDialogGate::kAllowedDialogs) + " within " +
                          std::to_string(PageDialogGate::kWindow.count()) + " s from " +
                          LogSafe(FromQt(securityOrigin.toString())));
      return false;
    case PageDialogGate::Verdict::Suppress: return false;
  }
  return false;
}

void BrowserPage::DialogAnswered() { dialogGate_.OnDialogAnswered(PageDialogGate::Clock::now()); }

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg) {
  // A suppressed alert returns at once, as if dismissed.
  if (!DialogAllowed(securityOrigin)) return;
  {
    // The scope ends before DialogAnswered, so IsDialogOpen already reads false when the gate is
    // told.
    OpenDialog open(*this);
    QWebEnginePage::javaScriptAlert(securityOrigin, msg);
  }
  DialogAnswered();
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) {
  // A suppressed confirm answers false, the same as Cancel.
  if (!DialogAllowed(securityOrigin)) return false;
  bool answer = false;
  {
    OpenDialog open(*this);
    answer = QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
  }
  DialogAnswered();
  return answer;
}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                   QString* result) {
  // A suppressed prompt returns false and leaves *result as it was.
  if (!DialogAllowed(securityOrigin)) return false;
  bool answer = false;
  {
    OpenDialog open(*this);
    answer = QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
  }
  DialogAnswered();
  return answer;
}

}  // namespace zent
