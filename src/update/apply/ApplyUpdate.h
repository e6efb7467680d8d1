// The privileged update helper (`lumo7-apply-update`, run as root through sudo by members of
// the kiosk group): installs the pending update package only when its signature verifies.
// The package folders are writable by the group, so everything in them is hostile: the
// package is copied into a file without a name in root's own folder, and only that copy is
// checked and run (update/apply/AnonymousCopy.h). The installer writes into a mirror of the
// installed tree that then replaces it in one step (update/apply/TreeSwap.h), so an ended run
// leaves the old tree or the new one whole.
// Only a version newer than the installed one and than the highest version ever installed is
// installed (update/OfferDecision.h); after a successful install that version becomes the
// new highest one (update/VersionMark.h), kept in the package's state folder that only root
// may write, and the new version is on trial (update/TrialRecord.h) with the replaced
// one kept to go back to. The steps and their decisions are plain functions over paths given as parameters,
// so tests run them in temporary folders under their own user id; the program passes the real
// ones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "update/TrustedKeys.h"
#include "update/VersionMark.h"
#include "update/apply/TrialSteps.h"

namespace zent::apply {

// Exit codes: the installer's own code after an install (0 done, 2 declined, others failed).
inline constexpr int kApplyNothingToDo = 0;
inline constexpr int kApplyRefused = 1;
inline constexpr int kApplyFailed = 4;  // as the installer's "failed while installing"
// A report to the trial counted an error against the start under way (rolled back or not):
// the starter ends that start, so the program starts again (the previous version after a
// rollback).
inline constexpr int kTrialErrorCounted = 10;
inline constexpr int kApplyUsage = 64;

// The largest package copied.
inline constexpr uint64_t kMaxPackageSize = uint64_t{2} << 30;

// The environment the helper and the installer run with: nothing of the caller's.
inline constexpr char kSafePath[] = "/usr/sbin:/usr/bin:/sbin:/bin";

struct ApplyPaths {
  std::string mainFolder = "/var/lib/lumo7browser/Temp/ExeBuf/";
  std::string fallbackFolder = "/var/lib/lumo7browser/Temp/ExeBuf_O/";
  std::string workFolder = "/var/lib/lumo7browser/apply/";
  std::string keyFolder = kUpdateKeyFolder;
  std::string installFolder = "/opt/lumo7browser/bin";
  std::string installedProgram = "/opt/lumo7browser/bin/Lumo7Browser";
  std::string markFolder = kVersionMarkFolder;  // the highest installed version's folder
  // A build's own key decides nothing in an installed package (update/TrustedKeys.h).
  bool builtInKeyIsBuildKey = BuiltInKeyIsBuildKey();
};

// What the caller asks for: the bare command installs the pending package; "roll-back" puts
// the kept previous version back while an update is on trial; the "trial-…" words report to
// the trial what the kiosk session's starter and the program saw (update/apply/TrialSteps.h).
// Nothing else is accepted (sudo allows exactly these commands).
enum class Request {
  Install,
  RollBack,
  TrialStart,      // about to start the program
  TrialWindow,     // its window is shown
  TrialEnded,      // it ended normally
  TrialFailed,     // it ended by a signal or with a failure code
  TrialNoWindow,   // no window within the window time
  TrialPageError,  // its page failed while the server answered
  TrialGood,       // its page loaded and it stayed up
  TrialWaiting,    // the server or the network cannot be reached
  Refused
};
inline constexpr std::pair<const char*, Request> kRequestNames[] = {
    {"roll-back", Request::RollBack},         {"trial-start", Request::TrialStart},
    {"trial-window", Request::TrialWindow},   {"trial-ended", Request::TrialEnded},
    {"trial-failed", Request::TrialFailed},   {"trial-no-window", Request::TrialNoWindow},
    {"trial-page-error", Request::TrialPageError}, {"trial-good", Request::TrialGood},
    {"trial-waiting", Request::TrialWaiting}};
Request RequestOf(const std::vector<std::string>& args);

// The package the start-up hand-off would install: a main package, else a fallback one;
// empty when there is none.
std::string ChoosePackage(const ApplyPaths& paths);

// Makes sure `folder` exists as root's work folder: created mode 0700 when missing; refused
// (the reason returned) unless it is a real folder owned by `owner` with mode 0700 whose
// parents only `owner` or root may change. Empty when usable.
std::string PrepareWorkFolder(const std::string& folder, uint32_t owner);

// Runs the verified installer copy into the given folder (the staged tree) and returns its
// exit code.
using InstallerRunner =
    std::function<int(const std::string& installer, const std::string& installFolder)>;

// The whole run after the argument check: one run at a time (a lock on the work folder; what
// an ended run left, copies and a staged tree, is removed first), then find, copy, verify,
// compare versions, install into the staged tree, put it in place, raise the highest installed
// version. A package of the installed version is nothing
// to do; any other that is not newer, or whose version does not read, is refused.
// `owner` is the user every trusted file and folder must belong to (root in the program);
// `report` gets one line per step.
int ApplyUpdate(const ApplyPaths& paths, uint32_t owner, const InstallerRunner& runInstaller,
                const std::function<void(const std::string&)>& report);

// A member's request to go back: allowed only while the installed version is on trial and the
// kept previous tree is the version the trial recorded; the version rolled back from stays
// above the highest installed version, so it is never installed again. Under the same lock as
// an install.
int RollBackOnRequest(const ApplyPaths& paths, uint32_t owner, const std::function<void(const std::string&)>& report);

// A report to the trial (one of the Trial… requests) at `now` (seconds since the epoch): the
// record is updated by TrialSteps under `rules`; a third error rolls back as RollBackOnRequest
// does, good commits. No trial open: nothing to do (0). kTrialErrorCounted when an error was
// counted.
int ReportToTrial(const ApplyPaths& paths, uint32_t owner, Request event, int64_t now, const TrialRules& rules,
                  const std::function<void(const std::string&)>& report);

// The real installer run: `installer /SILENT /NOCANCEL /DIR=<folder>` from "/", waited for.
int RunInstaller(const std::string& installer, const std::string& installFolder);

}  // namespace zent::apply
