/*
 * Decides each report's helper word from the page and probe state.
 */
#include "update/TrialHealth.h"

namespace zent {

std::optional<std::string> TrialHealth::Tick(ServerProbe probe) {
  if (pageLoaded_) return "trial-good";
  if (pageErrorTold_) return std::nullopt;
  if (probe != ServerProbe::Answers) {
    answersWithoutPage_ = 0;
    return "trial-waiting";
  }
  // The first answer sends nothing; the second in a row sends the error.
  if (++answersWithoutPage_ < kAnswersBeforePageError) return std::nullopt;
  pageErrorTold_ = true;
  return "trial-page-error";
}

}  // namespace zent
