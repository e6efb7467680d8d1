/*
 * Turns a TrialRecord into key=value text and back, and reads or writes it in a folder.
 * FormatTrialRecord writes each field on its own line in a fixed order. ParseTrialRecord first
 * collects all lines into a map, then checks format, state, versions, numbers, counts and flags,
 * stopping with a problem text at the first that is missing or malformed. ReadTrialRecord tells a
 * missing file apart from one that cannot be read or parsed.
 */
#include "update/TrialRecord.h"

#include <charconv>
#include <map>

#include "common/VersionNumber.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorText.h"

namespace zent {
namespace {

// The whole-file read is capped at this many bytes.
constexpr size_t kMaxRecordBytes = 4096;
constexpr size_t kMaxReasonBytes = 300;

// Accepts only a whole string of decimal digits that fits int64_t; "", "12x" and "-1" all fail.
bool ParseNumber(std::string_view text, int64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// One line of text: no line breaks or other control characters, bounded.
std::string OneLine(std::string_view text) {
  std::string out;
  // Control bytes become spaces so a reason can never break the one-line-per-key layout; the
  // unsigned cast keeps bytes from 0x80 up unchanged where char is signed.
  for (char c : text.substr(0, kMaxReasonBytes)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  return out;
}

}  // namespace

std::string_view TrialStateName(TrialState state) {
  switch (state) {
    case TrialState::Open: return "trial";
    case TrialState::Committed: return "committed";
    case TrialState::RolledBack: return "rolled-back";
  }
  // Reached only for a value outside the three enumerators, which is then written as an open
  // trial.
  return "trial";
}

// The parser requires every one of these keys except reason.
std::string FormatTrialRecord(const TrialRecord& r) {
  std::string text = "format=" + std::to_string(kTrialRecordFormat) + "\n";
  text += "state=" + std::string(TrialStateName(r.state)) + "\n";
  text += "version=" + r.version + "\n";
  text += "previous=" + r.previous + "\n";
  text += "attempts=" + std::to_string(r.attempts) + "\n";
  text += "errors=" + std::to_string(r.errors) + "\n";
  text += "refunds=" + std::to_string(r.refunds) + "\n";
  text += "started=" + std::to_string(r.started) + "\n";
  text += "waiting-seconds=" + std::to_string(r.waitingSeconds) + "\n";
  text += "running=" + std::string(r.running ? "1" : "0") + "\n";
  text += "window-shown=" + std::string(r.windowShown ? "1" : "0") + "\n";
  text += "start-waited=" + std::string(r.startWaited ? "1" : "0") + "\n";
  text += "last-start=" + std::to_string(r.lastStart) + "\n";
  text += "last-report=" + std::to_string(r.lastReport) + "\n";
  text += "reason=" + OneLine(r.reason) + "\n";
  return text;
}

TrialRecord ParseTrialRecord(std::string_view text, std::string& problem) {
  problem.clear();
  std::map<std::string, std::string, std::less<>> values;
  // Every line, the last one included, must end in a newline; text without a final newline is
  // taken as cut off.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      problem = "its last line is cut off";
      return {};
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problem = "a line without \"=\"";
      return {};
    }
    // Splits at the first "=", so a value may itself hold "="; a repeated key keeps its last
    // value, and unknown keys are never looked at.
    values[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  const auto value = [&](const char* key) -> const std::string* {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  };
  const std::string* format = value("format");
  if (!format) {
    problem = "no format line";
    return {};
  }
  // Compared as text, so "01" does not pass for format 1.
  if (*format != std::to_string(kTrialRecordFormat)) {
    problem = "format " + OneLine(*format) + ", this helper reads format " + std::to_string(kTrialRecordFormat);
    return {};
  }
  TrialRecord r;
  const std::string* state = value("state");
  if (!state || (*state != "trial" && *state != "committed" && *state != "rolled-back")) {
    problem = "no known state";
    return {};
  }
  // The check above leaves only these three spellings, so the last branch means "rolled-back".
  r.state = *state == "trial" ? TrialState::Open : *state == "committed" ? TrialState::Committed : TrialState::RolledBack;
  // Each must be present and parse as a version number; the stored value is the text itself.
  for (const char* key : {"version", "previous"}) {
    const std::string* v = value(key);
    if (!v || !VersionNumber::Parse(*v)) {
      problem = std::string("no ") + key + " version";
      return {};
    }
  }
  r.version = *value("version");
  r.previous = *value("previous");
  const std::pair<const char*, int64_t*> numbers[] = {{"started", &r.started},
                                                      {"waiting-seconds", &r.waitingSeconds},
                                                      {"last-start", &r.lastStart},
                                                      {"last-report", &r.lastReport}};
  for (const auto& [key, field] : numbers) {
    const std::string* v = value(key);
    if (!v || !ParseNumber(*v, *field)) {
      problem = std::string("no number for ") + key;
      return {};
    }
  }
  const std::pair<const char*, int*> counts[] = {{"attempts", &r.attempts}, {"errors", &r.errors}, {"refunds", &r.refunds}};
  for (const auto& [key, field] : counts) {
    int64_t n = 0;
    const std::string* v = value(key);
    // Capped at 1000 so the cast to int below cannot overflow; "1001" fails the whole record.
    if (!v || !ParseNumber(*v, n) || n > 1000) {
      problem = std::string("no count for ") + key;
      return {};
    }
    *field = static_cast<int>(n);
  }
  const std::pair<const char*, bool*> flags[] = {
      {"running", &r.running}, {"window-shown", &r.windowShown}, {"start-waited", &r.startWaited}};
  for (const auto& [key, field] : flags) {
    const std::string* v = value(key);
    // Only "0" and "1" read; "true" or an empty value fails.
    if (!v || (*v != "0" && *v != "1")) {
      problem = std::string("no flag for ") + key;
      return {};
    }
    *field = *v == "1";
  }
  // The one optional key: when missing, reason stays empty.
  if (const std::string* reason = value("reason")) r.reason = OneLine(*reason);
  return r;
}

TrialReading ReadTrialRecord(const std::string& folder) {
  TrialReading reading;
  const std::string path = folder + kTrialRecordName;
  std::string bytes;
  if (auto ec = platform::ReadWholeFile(path, kMaxRecordBytes, bytes)) {
    // A missing file is the plain no-trial case and leaves kind at Missing with no problem.
    if (ec == std::errc::no_such_file_or_directory) return reading;
    reading.kind = TrialReading::Kind::Unusable;
    reading.problem = path + ": cannot be read: " + platform::ErrorText(ec);
    return reading;
  }
  std::string problem;
  // Success is told by `problem`, since a failed parse still returns a default record.
  reading.record = ParseTrialRecord(bytes, problem);
  if (!problem.empty()) {
    reading.kind = TrialReading::Kind::Unusable;
    reading.problem = path + ": " + problem;
    return reading;
  }
  reading.kind = TrialReading::Kind::Read;
  return reading;
}

// Mode 0644 lets any user read the record while only its owner may write it.
std::error_code WriteTrialRecord(const std::string& folder, const TrialRecord& record) {
  return platform::ReplaceFileInFolder(folder, kTrialRecordName, FormatTrialRecord(record), 0644);
}

}  // namespace zent
