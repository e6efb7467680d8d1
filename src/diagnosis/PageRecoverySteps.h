// When the window diagnoses instead of showing its page, and when it loads the page again;
// plain decisions the window carries out (browser/window/PageRecovery.h), free of clocks and
// widgets. While the first page is awaited the loading panel is up anyway: the ladder starts
// once it has been up for a moment (a server that answers at once costs no ladder run). After
// the page was shown, a main-frame load that fails or a server whose port stays silent for 15 s
// puts the panel over the page and starts the ladder. Whenever the ladder finds the page's
// server answering HTTP again while the page is not shown, the page is loaded again; a page that
// is shown, or still loading, is never reloaded from here, so the order a person is typing stays.
#pragma once

#include <cstdint>
#include <vector>

#include "diagnosis/LadderSteps.h"

namespace zent {

struct RecoveryActions {
  bool showPanel = false;   // the diagnosis panel over the page
  bool runLadder = false;   // start (or keep) the ladder on the page's server
  bool idleLadder = false;  // the page is shown: no more runs
  bool reload = false;      // load the page again (the lost one, else the server's page)

  bool operator==(const RecoveryActions&) const = default;
};

class PageRecoverySteps {
 public:
  static constexpr int64_t kQuietStartMs = 2000;  // the loading panel up this long: diagnose
  static constexpr int64_t kSilentMs = 15000;     // the server's port silent this long: the page is lost

  // The loading panel went up while the first page (or a new server's) is awaited.
  RecoveryActions Connecting(int64_t now);
  // The page loaded (status 200): the panel goes, the ladder rests.
  RecoveryActions PageShown();
  // A main-frame load failed after the page was shown (the engine would show its error page).
  RecoveryActions PageLost();
  // The network watch's word on the server's port.
  RecoveryActions ServerReachable(bool reachable, int64_t now);
  // A moment the window was asked to look again (kQuietStartMs after Connecting, kSilentMs
  // after the port went silent).
  RecoveryActions Tick(int64_t now);
  // A run of the ladder ended; `pageLoading`: a load of the page is under way (a slow page, or
  // one held by its own dialog), which a reload would only cut short.
  RecoveryActions LadderReport(const std::vector<StepResult>& results, bool pageLoading);

  bool PageIsShown() const { return phase_ == Phase::Shown; }
  bool Diagnosing() const { return diagnosing_; }

 private:
  enum class Phase { Connecting, Shown, Lost };
  RecoveryActions Diagnose();

  Phase phase_ = Phase::Connecting;
  int64_t connectingSince_ = 0;
  bool diagnosing_ = false;
  bool silent_ = false;
  int64_t silentSince_ = 0;
};

}  // namespace zent
