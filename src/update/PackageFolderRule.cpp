#include "update/PackageFolderRule.h"

#include "common/LogText.h"
#include "common/PrivatePath.h"

namespace zent {

std::string WhyRootLeavesPackageFolders(const std::string& installBase, bool runByRoot, uint32_t owner) {
#ifdef _WIN32
  // The folders' access lists decide there, which this rule does not read.
  (void)installBase;
  (void)runByRoot;
  (void)owner;
  return {};
#else
  if (!runByRoot) return {};
  return WhyFolderNotPrivate(installBase + "Temp", owner, /*mayBeMissing=*/true);
#endif
}

std::string PackageFoldersLeftText(const std::string& installBase, const std::string& why) {
  return "Updates left alone: root does not use the package folders in " + LogSafe(installBase + "Temp") +
         " (" + LogSafe(why) + "); the till's own user updates the program through the root helper.";
}

}  // namespace zent
