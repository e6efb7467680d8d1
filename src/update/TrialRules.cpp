/*
 * Reads the three trial timings from a shell-style settings file; every other TrialRules field
 * keeps its default. Any failed status, link, ownership, privacy or read check returns all
 * defaults.
 */
#include "update/TrialRules.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "common/PrivatePath.h"
#include "platform/AtomicFile.h"
#include "platform/FileStatus.h"
#include "platform/Process.h"

namespace zent {

TrialRules ReadTrialRules(const std::string& defaultsFile) {
  TrialRules rules;
  platform::PathStatus st;
  std::string text;
  // Only a file nobody but its owner may change sets a rule: root's (the helper and the program
  // a member runs read the package's file), or the reader's own (the tests').
  if (platform::GetPathStatus(defaultsFile, st) || st.link ||
      (!WhyNotPrivate(st, 0).empty() && !WhyNotPrivate(st, platform::EffectiveUserId()).empty()) ||
      platform::ReadWholeFile(defaultsFile, 65536, text))
    return rules;
  const std::pair<std::string_view, int64_t*> keys[] = {{"LUMO7_TRIAL_HEALTH_SECONDS=", &rules.healthSeconds},
                                                         {"LUMO7_TRIAL_WINDOW_SECONDS=", &rules.windowSeconds},
                                                         {"LUMO7_TRIAL_REPORT_SECONDS=", &rules.reportSeconds}};
  // A last line without a newline still counts, since end is then text.size().
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    for (const auto& [key, field] : keys) {
      if (!line.starts_with(key)) continue;
      std::string_view value = line.substr(key.size());
      // One pair of matching quotes is stripped: "120" and '120' give 120, while "120' keeps its
      // quotes and fails.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      int64_t seconds = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      // Outside 1 to 86400 seconds or with trailing text, the field keeps its value; a repeated
      // key takes its last valid value.
      if (ec == std::errc() && ptr == value.data() + value.size() && seconds >= 1 && seconds <= 24 * 3600)
        *field = seconds;
    }
  }
  return rules;
}

}  // namespace zent
