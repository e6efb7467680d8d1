// What the program tells the update trial about its own start, decided at each report (once a
// minute unless root sets another time, update/TrialRules.h) while its
// version is on trial (update/TrialRecord.h): its page loaded → "good" (the root helper commits
// once the start has lasted the health time); no page yet and the server out of reach, refusing
// or answering with a server error → "waiting" (nobody's fault: no attempt is spent); no page
// for two reports while the server answers → one "page error" for this start, which then ends
// so the kiosk session starts the program again. The clock and the probe are the caller's.
#pragma once

#include <optional>
#include <string>

namespace zent {

// The program's own probe of the server: a TCP connection and an HTTP request to the page's
// address.
enum class ServerProbe { Unreachable, ServerError, Answers };

class TrialHealth {
 public:
  static constexpr int kAnswersBeforePageError = 2;

  // The page of the server has loaded (from then on it stays loaded for this start).
  void PageLoaded() { pageLoaded_ = true; }
  bool NeedsProbe() const { return !pageLoaded_ && !pageErrorTold_; }

  // One minute's decision: the helper word to send ("trial-good", "trial-waiting",
  // "trial-page-error"), if any. `probe` is read only when NeedsProbe().
  std::optional<std::string> Tick(ServerProbe probe);

 private:
  bool pageLoaded_ = false;
  bool pageErrorTold_ = false;
  int answersWithoutPage_ = 0;
};

}  // namespace zent
