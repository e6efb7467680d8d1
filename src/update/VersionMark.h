// The highest version ever installed: a one-line file the root helper raises after each
// successful install, so a captured older package cannot come back even after the program
// itself was set back by hand. It lives in the package's own state folder, which only root
// may write (purging the package removes it), and every update path reads it. A missing mark
// means "the installed version"; a mark that cannot be read or holds no version is reported
// by the caller and means the same, never "no version at all" (which would let anything in).
#pragma once

#include <string>
#include <system_error>

namespace zent {

inline constexpr char kVersionMarkName[] = "highest-installed-version";
// The package's state folder. Windows keeps no mark: no root helper installs there.
#ifdef _WIN32
inline constexpr char kVersionMarkFolder[] = "";
#else
inline constexpr char kVersionMarkFolder[] = "/var/lib/lumo7browser/";
#endif

struct MarkReading {
  enum class State { Missing, Read, Garbled };
  State state = State::Missing;
  std::string version;  // Read: the mark's version
  std::string problem;  // Garbled: why it does not count ("<file>: holds no version")
};

// The mark in `folder` (ending in "/"); an empty folder has no mark.
MarkReading ReadVersionMark(const std::string& folder);

// Raises the mark in `folder` to `version` unless it already holds that version or a higher
// one; a garbled mark is replaced. The file is written whole (a temporary file renamed over
// it, relative to the opened folder, following no link) with mode 0644, so every user can
// read it. `folder` must be one only the writer may change: the caller checks that.
std::error_code RaiseVersionMark(const std::string& folder, const std::string& version);

}  // namespace zent
