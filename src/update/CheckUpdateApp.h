// The pending-update hand-off at start (first instance only, before any window): a package a
// previous run downloaded is handed to the update script, or deleted when it is not to be
// installed. A package ("Temp/ExeBuf/", else "Temp/ExeBuf_O/") is installed only when its
// version is newer than the program's and than the highest version ever installed
// (update/OfferDecision.h); one that is not is deleted. Nothing is handed off unless its
// signature verifies: anyone who can write the package folder could otherwise run code at
// the next start. A package whose installation left the program's version unchanged is
// removed at the following start and never handed off again (HandOffRecord.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "update/PackageSignature.h"

namespace zent {

struct HandOffContext {
  std::string appVersion;
  std::string installBase;  // ends in "/"
  std::string markFolder;   // where the highest installed version is kept; empty: no mark
  // Starts the script for a package; ExecUpdate in the program.
  std::function<bool(const std::string& package)> execUpdate;
  int fallbackDeleteDelayMs = 200;
  std::vector<TrustedKey> keys;  // a package must verify against one of them
  // Not empty: the package folders are not used at all, for this reason
  // (update/PackageFolderRule.h).
  std::string foldersRefused;
};

// True when the update script was started: the caller ends the process at once.
bool CheckUpdateApp();
bool CheckUpdateApp(const HandOffContext& context);

}  // namespace zent
