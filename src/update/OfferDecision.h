// Whether an update package may be installed: only a version strictly newer than the
// installed one and than the highest version ever installed (update/VersionMark.h). Without
// this rule a captured older package, signed and therefore accepted, could bring its known
// faults back. Every update path asks it: the download (UpdateThread), the hand-off at start
// (CheckUpdateApp) and the root helper (update/apply/ApplyUpdate.h). Versions are compared as
// numbers (common/VersionNumber.h); one that does not read as a version is never newer.
#pragma once

#include <string>

#include "update/VersionMark.h"

namespace zent {

enum class OfferVerdict {
  Install,             // newer than the installed version and than the mark
  SameAsInstalled,     // nothing to do
  OlderThanInstalled,  // a step back
  NotAboveMark,        // newer than the installed version, not than one installed before
  Unreadable,          // the package's or the installed version is no version
};

struct OfferDecision {
  OfferVerdict verdict = OfferVerdict::Unreadable;
  // The version the package had to exceed: the mark for NotAboveMark, else the installed one.
  std::string floor;
};

// A missing or garbled mark counts as the installed version.
OfferDecision DecideOffer(const std::string& installed, const MarkReading& mark, const std::string& offered);

// Why a package of version `offered` is refused, for one log line ("版本[6.0.0.1]旧于已安装的
// 版本[7.0.0.1]"); empty for Install.
std::string RefusalReason(const OfferDecision& decision, const std::string& offered);

}  // namespace zent
