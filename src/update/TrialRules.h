// The update trial's timings, which root sets in the kiosk session's settings
// (/etc/default/lumo7browser, shell "KEY=value" lines): the health time, the window time and how
// often the program on trial reports. The root helper reads them for its decisions
// (update/apply/TrialSteps.h), the program for its reports (update/TrialReporter.h).
#pragma once

#include <cstdint>
#include <string>

namespace zent {

inline constexpr char kSessionDefaults[] = "/etc/default/lumo7browser";

struct TrialRules {
  int errorsToRollBack = 3;
  int maxRefunds = 3;
  int64_t healthSeconds = 300;              // up this long with its page: good
  int64_t windowSeconds = 90;               // no window this long after the start: an error
  int64_t reportSeconds = 60;               // how often the program on trial reports
  int64_t waitingToCommit = 72 * 3600;      // this much waiting without an error: good
  static constexpr int64_t kMaxWaitPerReport = 3600;
};

// LUMO7_TRIAL_HEALTH_SECONDS, LUMO7_TRIAL_WINDOW_SECONDS and LUMO7_TRIAL_REPORT_SECONDS (1 s to a
// day) from `defaultsFile`; the defaults for any that is missing or not a usable time, and for
// all when the file is a link, is neither root's nor the reader's own, or someone besides its
// owner may change it.
TrialRules ReadTrialRules(const std::string& defaultsFile);

}  // namespace zent
