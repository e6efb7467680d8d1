/*
 * Reads and raises the file that records the highest version installed so far. ReadVersionMark
 * keeps the default state for no folder or no file, marks a reading Garbled (with a loggable
 * problem) when the file cannot be read or holds no version, and otherwise gives the version's
 * normalized text. RaiseVersionMark rewrites the file only when the new version is higher than a
 * valid current mark.
 */
#include "update/VersionMark.h"

#include "common/VersionNumber.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorText.h"

namespace zent {
namespace {

// A version is a few dozen bytes; anything longer is not ours.
constexpr size_t kMaxMarkBytes = 128;

// The start of a file's bytes as the log may show them: printable ASCII only.
std::string Shown(const std::string& bytes) {
  std::string out;
  // At most 40 bytes are shown, with anything outside printable ASCII turned into '?'.
  for (char c : bytes.substr(0, 40)) out += (c >= ' ' && c <= '~') ? c : '?';
  return out;
}

}  // namespace

MarkReading ReadVersionMark(const std::string& folder) {
  MarkReading reading;
  // An empty folder means no mark is kept.
  if (folder.empty()) return reading;
  const std::string path = folder + kVersionMarkName;
  std::string bytes;
  if (auto ec = platform::ReadWholeFile(path, kMaxMarkBytes, bytes)) {
    // A missing file is the normal case before any install, not a Garbled mark.
    if (ec == std::errc::no_such_file_or_directory) return reading;
    reading.state = MarkReading::State::Garbled;
    reading.problem = path + ": cannot be read: " + platform::ErrorText(ec);
    return reading;
  }
  const auto version = VersionNumber::Parse(bytes);
  if (!version) {
    reading.state = MarkReading::State::Garbled;
    reading.problem = path + ": holds no version: \"" + Shown(bytes) + "\"";
    return reading;
  }
  reading.state = MarkReading::State::Read;
  reading.version = version->Text();
  return reading;
}

std::error_code RaiseVersionMark(const std::string& folder, const std::string& version) {
  const auto raised = VersionNumber::Parse(version);
  if (!raised || folder.empty()) return std::make_error_code(std::errc::invalid_argument);
  const MarkReading current = ReadVersionMark(folder);
  // An equal or higher valid mark is left as it is. A garbled or missing one is overwritten.
  if (current.state == MarkReading::State::Read && *VersionNumber::Parse(current.version) >= *raised) return {};
  return platform::ReplaceFileInFolder(folder, kVersionMarkName, raised->Text() + "\n", 0644);
}

}  // namespace zent
