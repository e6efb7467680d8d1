// The update trial's record: after the root helper installed an update, the new version is on
// trial until it has shown it works, and the replaced version is kept to go back to. The
// record lives beside the highest installed version in the package's state folder, which only
// root may write (`/var/lib/lumo7browser/update-trial`), as "key=value" text lines, so a help
// desk can read it as it is. A record that is missing means no trial; one that does not read
// (truncated, garbled, of a newer format) is reported and counts as no open trial, so nothing
// is rolled back on its word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace zent {

inline constexpr char kTrialRecordName[] = "update-trial";
inline constexpr int kTrialRecordFormat = 1;

enum class TrialState { Open, Committed, RolledBack };

struct TrialRecord {
  TrialState state = TrialState::Open;
  std::string version;   // the version the update installed
  std::string previous;  // the version kept to go back to
  int attempts = 0;      // starts counted during the trial
  int errors = 0;        // starts that ended in an error
  int refunds = 0;       // starts given back: the power went after the window was shown
  int64_t started = 0;   // when the trial began, seconds since the epoch
  int64_t waitingSeconds = 0;  // time spent waiting for the server or the network
  // The start under way: counted and not yet ended (a start still "running" when the next
  // one comes ended by a power cut or a killed session), whether its window was shown, and
  // whether it was found waiting (its attempt is then not spent).
  bool running = false;
  bool windowShown = false;
  bool startWaited = false;
  int64_t lastStart = 0;   // when the start under way was counted
  int64_t lastReport = 0;  // when the trial last heard of it
  std::string reason;    // why the last decision was taken, one line

  friend bool operator==(const TrialRecord&, const TrialRecord&) = default;
};

struct TrialReading {
  enum class Kind { Missing, Read, Unusable };
  Kind kind = Kind::Missing;
  TrialRecord record;   // Read
  std::string problem;  // Unusable: why, naming the file
};

std::string_view TrialStateName(TrialState state);

// The record's text; ParseTrialRecord reads it back and says in `problem` why a text does not
// read (empty when it does).
std::string FormatTrialRecord(const TrialRecord& record);
TrialRecord ParseTrialRecord(std::string_view text, std::string& problem);

// The record in `folder` (ending in "/"), a folder only root may change.
TrialReading ReadTrialRecord(const std::string& folder);

// Writes the record whole (a new file renamed over the old, relative to the opened folder,
// following no link), mode 0644. `folder` must be one only the writer may change.
std::error_code WriteTrialRecord(const std::string& folder, const TrialRecord& record);

}  // namespace zent
