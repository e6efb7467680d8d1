// The page command channel on the window's side: every console message of the page is read
// as a command (rules/ConsoleCommand.h) and carried out on a later turn of the window's
// loop, in the order the page wrote them, never inside the engine's callback. Commands beyond
// the rate a page may send (rules/CommandRateGate.h) are dropped before any work is queued,
// and told in one log line per report interval.
#pragma once

#include <QObject>
#include <string>

#include "browser/rules/CommandRateGate.h"
#include "browser/rules/ConsoleCommand.h"
#include "browser/rules/OpenUrlRule.h"

namespace zent {

class BrowserPage;
class PageCommandTarget;
class DesktopServices;

class PageCommandRunner : public QObject {
  Q_OBJECT
 public:
  // Hooks itself to `page`'s console messages.
  PageCommandRunner(BrowserPage* page, PageCommandTarget& target, DesktopServices& services,
                    QObject* parent = nullptr);

  void Run(const PageCommand& command, const std::string& pageAddress);

 private:
  void OnConsoleMessage(const std::string& message);
  // False when the command is dropped; the first drop of an interval sets up its report.
  bool Admit(PageCommandKind kind);
  void ReportDrops();
  void OpenUrl(const std::string& address);

  BrowserPage* page_;
  PageCommandTarget& target_;
  DesktopServices& services_;
  OpenerGate openerGate_;
  CommandRateGate rateGate_;
};

}  // namespace zent
