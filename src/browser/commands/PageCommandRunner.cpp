#include "browser/commands/PageCommandRunner.h"

#include <QTimer>

#include "browser/QtText.h"
#include "browser/commands/DesktopServices.h"
#include "browser/commands/PageCommandTarget.h"
#include "browser/engine/BrowserPage.h"
#include "common/Errors.h"
#include "common/FileLog.h"
#include "common/Format.h"
#include "platform/Shell.h"

namespace zent {

PageCommandRunner::PageCommandRunner(BrowserPage* page, PageCommandTarget& target, DesktopServices& services,
                                     QObject* parent)
    : QObject(parent), page_(page), target_(target), services_(services) {
  page_->SetConsoleHook([this](const std::string& message) { OnConsoleMessage(message); });
}

void PageCommandRunner::OnConsoleMessage(const std::string& message) {
  // Called for every console message of the page, thousands a second at times: noise is
  // recognised cheaply inside the parser and nothing is logged for it.
  auto command = ParseConsoleCommand(message);
  if (!command) return;
  if (!Admit(command->kind)) return;
  // The status text belongs to the page that was shown when it was written.
  std::string pageAddress;
  if (command->kind == PageCommandKind::ZentShop) pageAddress = FromQt(page_->url().toString());
  // Closing, full screen and boxes change the window: not inside the engine's callback.
  QMetaObject::invokeMethod(
      this,
      [this, command = std::move(*command), pageAddress = std::move(pageAddress)] {
        try {
          Run(command, pageAddress);
        } catch (const std::exception& e) {
          AppLog().Log("ConsoleMessageProcess: ", e);
        }
      },
      Qt::QueuedConnection);
}

bool PageCommandRunner::Admit(PageCommandKind kind) {
  switch (rateGate_.OnCommand(PageCommandName(kind), CommandRateGate::Clock::now())) {
    case CommandRateGate::Verdict::Run: return true;
    case CommandRateGate::Verdict::DropFirst:
      QTimer::singleShot(CommandRateGate::kReportInterval, this, [this] { ReportDrops(); });
      return false;
    case CommandRateGate::Verdict::Drop: return false;
  }
  return false;
}

void PageCommandRunner::ReportDrops() {
  const std::string report = rateGate_.TakeDropReport();
  if (!report.empty()) AppLog().Log(1, report);
}

void PageCommandRunner::Run(const PageCommand& command, const std::string& pageAddress) {
  switch (command.kind) {
    case PageCommandKind::FullScreen: return target_.SwitchFullScreen();
    case PageCommandKind::FullScreenOn: return target_.FullScreenOn();
    case PageCommandKind::FullScreenOff: return target_.FullScreenOff();
    case PageCommandKind::ZentShop: return target_.ShowPageText(pageAddress, command.text);
    // Already the queued call's turn: closing here keeps it behind the commands the page
    // wrote before it and ahead of those it wrote after.
    case PageCommandKind::CloseBrowser: return target_.CloseWindow();
    case PageCommandKind::RefuseCloseBrowser: return target_.SetCanClose(false);
    case PageCommandKind::AllowCloseBrowser: return target_.SetCanClose(true);
    case PageCommandKind::OpenUrl: return OpenUrl(command.text);
    // The rectangle is in the window's client pixels.
    case PageCommandKind::PlayADParam: return services_.PlayAD(command, target_.ClientOrigin());
    case PageCommandKind::ResetDeviceMgr: return services_.StartDeviceMgrReset();
    case PageCommandKind::MinimizeBrowser: return target_.Minimize();
    case PageCommandKind::LumoLogin: return target_.SetLoginParams(command.text);
  }
}

void PageCommandRunner::OpenUrl(const std::string& address) {
  try {
    // A page writing the command in a loop must not start an opener per message.
    switch (openerGate_.OnRequest(OpenerGate::Clock::now())) {
      case OpenerGate::Verdict::Start: break;
      case OpenerGate::Verdict::DropFirst:
        AppLog().Log(1, "ConsoleMessageProcess.OpenURL: more than one address a second, the rest dropped");
        return;
      case OpenerGate::Verdict::Drop: return;
    }
    AppLog().Log(0, "ConsoleMessageProcess.OpenURL(" + OpenUrlForLog(address) + ")");
    // Only web addresses: a file, a share or an option-like text never reaches the opener.
    if (const auto refusal = OpenUrlRefusal(address)) {
      AppLog().Log(1, "ConsoleMessageProcess.OpenURL refused: " + *refusal);
      return;
    }
    // The page's text goes to the desktop's opener as one argument, never through a shell.
    const int result = platform::ShellOpenAddress(address);
    if (result < 32) throw Exception(Format("ShellExecute.Return: %d", result));
  } catch (const std::exception& e) {
    AppLog().Log(std::string(), e);
  }
}

}  // namespace zent
