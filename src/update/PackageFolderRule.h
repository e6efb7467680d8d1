// Whether the program may use the update package folders. They lie below the installation
// base's "Temp", which the kiosk group writes in the package: a member could put a link where
// a package folder belongs, and root would then read, write, remove and hand off wherever it
// points. So root uses them only when "Temp" and every folder above it are real folders only
// root may change (common/PrivatePath.h); otherwise a program run by root leaves updates to
// the till's own user, who updates through the root helper. Anyone else may always use them.
// Windows: always usable (the folders' access lists decide, which this rule does not read).
#pragma once

#include <cstdint>
#include <string>

namespace zent {

// Empty when the package folders below `installBase` (ending in "/") may be used, else the
// reason. `owner` is the user the folders must belong to: root (0) in the program, the tests'
// own user in the tests.
std::string WhyRootLeavesPackageFolders(const std::string& installBase, bool runByRoot, uint32_t owner = 0);

// The one log line for that refusal.
std::string PackageFoldersLeftText(const std::string& installBase, const std::string& why);

}  // namespace zent
