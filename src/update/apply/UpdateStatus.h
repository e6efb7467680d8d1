// What `lumo7-update-status` shows a help desk: the installed version, the version kept to go
// back to, the highest version ever installed, the update trial's record and the versions
// rolled back from, as text or as JSON. Read-only; every user may run it.
#pragma once

#include <string>
#include <vector>

#include "update/TrialRecord.h"
#include "update/apply/ApplyUpdate.h"

namespace zent::apply {

// The versions rolled back from, newest last, at most kMaxFailedVersions
// (`failed-versions` beside the trial record, one a line, root's).
inline constexpr char kFailedVersionsName[] = "failed-versions";
inline constexpr size_t kMaxFailedVersions = 16;
std::vector<std::string> ReadFailedVersions(const std::string& folder);
std::error_code AddFailedVersion(const std::string& folder, const std::string& version);

struct UpdateStatus {
  std::string installed;  // empty: does not read
  std::string kept;       // empty: none kept
  std::string highest;    // empty: no mark
  TrialReading trial;
  std::vector<std::string> failed;
};

UpdateStatus ReadUpdateStatus(const ApplyPaths& paths);
std::string StatusText(const UpdateStatus& status);
std::string StatusJson(const UpdateStatus& status);

}  // namespace zent::apply
