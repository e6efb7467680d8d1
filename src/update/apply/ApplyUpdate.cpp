/*
 * Carries out the helper's requests, each under one folder lock taken by BeginRun. BeginRun
 * prepares the work folder, locks it, and clears copies and trees an ended run left. ApplyUpdate
 * then chooses a package, copies it into a nameless file, verifies the copy's signature and
 * compares versions against the installed program and the mark. It installs into a staged tree,
 * exchanges that tree in, raises the mark and opens a trial record. RollBackOnRequest and
 * ReportToTrial read that record through ReadTrial. A rollback, requested or decided by
 * TrialSteps, goes through RollBackTrial, which checks both trees' versions before exchanging
 * them.
 */
#include "update/apply/ApplyUpdate.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/PrivatePath.h"
#include "common/Utils.h"
#include "common/VersionNumber.h"
#include "platform/FileStatus.h"
#include "platform/FsPath.h"
#include "platform/Process.h"
#include "platform/AtomicFile.h"
#include "platform/ReadOnlyFile.h"
#include "update/OfferDecision.h"
#include "update/PackageSignature.h"
#include "update/TrustedKeys.h"
#include "update/UpdateNames.h"
#include "platform/ErrorText.h"
#include "update/apply/AnonymousCopy.h"
#include "update/apply/TreeSwap.h"
#include "update/TrialRecord.h"
#include "update/apply/TrialSteps.h"
#include "update/apply/UpdateStatus.h"

namespace zent::apply {
namespace {

namespace fs = std::filesystem;

// The name earlier helpers gave their package copies, which an ended run could leave.
constexpr const char* kCopyPrefix = "copy-";

std::string CopyError(const std::error_code& ec) {
  if (ec == std::errc::too_many_symbolic_link_levels) return "a link, not a file";
  if (ec == std::errc::invalid_argument) return "not a regular file";
  // kMaxPackageSize is uint64_t{2} << 30 = 2147483648 bytes, which is the 2 GiB named here.
  if (ec == std::errc::file_too_large) return "larger than 2 GiB";
  return platform::ErrorText(ec);
}

// A run that was ended (killed, the machine stopped) leaves its copy, as large as a package.
void RemoveLeftCopies(const std::string& workFolder, const std::function<void(const std::string&)>& report) {
  std::error_code ec;
  // A listing error stops the loop and is reported once after it; a failed removal is only
  // reported, and the loop goes on to the next entry.
  for (fs::directory_iterator it(platform::FsPath(workFolder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::Utf8Of(it->path().filename());
    // Only names with the old prefix are touched: today's copies have no name in the folder at
    // all.
    if (!name.starts_with(kCopyPrefix)) continue;
    std::error_code removeEc;
    fs::remove(it->path(), removeEc);
    report(removeEc ? "cannot remove " + name + " left by an ended run: " + platform::ErrorText(removeEc)
                    : "removed " + name + " left by an ended run");
  }
  if (ec) report("cannot list " + workFolder + ": " + platform::ErrorText(ec));
}

// The installed program's version in a tree like the installed one.
VersionOfTree VersionOfTreeIn(const ApplyPaths& paths) {
  const std::string program = platform::LeafOf(paths.installedProgram);
  // The leaf name is captured by value, so any tree can be asked. With the defaults, the kept tree
  // "/opt/lumo7browser/.bin.previous" is read as "/opt/lumo7browser/.bin.previous/Lumo7Browser"; a
  // version that does not parse gives an empty result.
  return [program](const std::string& tree) {
    return VersionNumber::Parse(GetFileVersion(tree + "/" + program));
  };
}

}  // namespace

Request RequestOf(const std::vector<std::string>& args) {
  // No argument means install; two or more, or a word not matched exactly by the table (case and
  // spaces count), is refused.
  if (args.empty()) return Request::Install;
  if (args.size() != 1) return Request::Refused;
  for (const auto& [name, request] : kRequestNames)
    if (args[0] == name) return request;
  return Request::Refused;
}

std::string ChoosePackage(const ApplyPaths& paths) {
  // The fallback folder is looked at only when the main folder has no package.
  std::string package = FindPackage(paths.mainFolder, kMainPackagePrefix);
  if (package.empty()) package = FindPackage(paths.fallbackFolder, kFallbackPackagePrefix);
  return package;
}

std::string PrepareWorkFolder(const std::string& folder, uint32_t owner) {
  // Its parents first: a folder someone else may rename could be swapped under us.
  if (std::string why = WhyFolderNotPrivate(folder, owner, /*mayBeMissing=*/true); !why.empty()) return why;
  // Made with its mode at once: a second run at the same moment must never find it open.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return folder + ": cannot be created: " + platform::ErrorText(std::error_code(errno, std::system_category()));
  // Checked even when mkdir found the folder already there (EEXIST), since an existing folder may
  // have any owner or mode.
  platform::PathStatus st;
  if (auto statEc = platform::GetPathStatus(folder, st)) return folder + ": " + platform::ErrorText(statEc);
  if (st.link || !st.folder) return folder + ": not a real folder";
  if (st.owner != owner) return folder + ": owned by uid " + std::to_string(st.owner) + ", not " + std::to_string(owner);
  if (st.mode != 0700) {
    char mode[16];
    // Printed in octal: a folder with mode 0755 gives "mode 0755, not 0700".
    std::snprintf(mode, sizeof mode, "%04o", st.mode);
    return folder + ": mode " + mode + ", not 0700";
  }
  return {};
}

namespace {

// What every request does first: root's work folder, one run at a time (a second one waits
// until the first has ended, however it ended), and what an ended run left settled. False
// when refused (reported).
bool BeginRun(const ApplyPaths& paths, uint32_t owner, platform::FolderLock& oneRun,
              const std::function<void(const std::string&)>& report) {
  // The folder is checked before the lock because the lock is taken on it. Leftovers are cleared
  // only once the lock is held, so a run still in progress never has its staged tree removed by a
  // second one.
  if (std::string why = PrepareWorkFolder(paths.workFolder, owner); !why.empty()) {
    report("refused: work folder " + why);
    return false;
  }
  // `oneRun` belongs to the caller, so the lock taken here lasts for the caller's whole request.
  if (auto lockEc = oneRun.Acquire(paths.workFolder)) {
    report("refused: work folder " + paths.workFolder + ": cannot be locked: " + platform::ErrorText(lockEc));
    return false;
  }
  RemoveLeftCopies(paths.workFolder, report);
  if (std::string why = SettleLeftTrees(paths.installFolder, VersionOfTreeIn(paths), report); !why.empty()) {
    report("refused: " + why);
    return false;
  }
  return true;
}

}  // namespace

int ApplyUpdate(const ApplyPaths& paths, uint32_t owner, const InstallerRunner& runInstaller,
                const std::function<void(const std::string&)>& report) {
  // Declared before BeginRun so the lock outlives every step below, including the installer run.
  platform::FolderLock oneRun;
  if (!BeginRun(paths, owner, oneRun, report)) return kApplyRefused;

  // Chosen under the lock: a run that waited sees what the one before it left.
  const std::string package = ChoosePackage(paths);
  if (package.empty()) {
    report("no update package in " + paths.mainFolder + " or " + paths.fallbackFolder);
    return kApplyRefused;
  }
  report("package " + package);
  platform::ReadOnlyFile source;
  AnonymousCopy anonymous;
  std::error_code ec = source.Open(package, /*followLink=*/false);
  if (!ec) ec = anonymous.Make(source, paths.workFolder, kMaxPackageSize);
  // The package file is closed at once: from here on only the copy is read or run.
  source.Close();
  if (ec) {
    report("refused: " + package + ": " + CopyError(ec));
    return kApplyRefused;
  }
  // A reference into `anonymous`, which lives until the function returns, so the name stays valid
  // through the installer run.
  const std::string& copy = anonymous.Path();
  report("copied to a file without a name in " + paths.workFolder);

  // Keys come only from files owned by `owner`; the build's own key is then dropped when the flag
  // says the built-in key is one.
  const auto keys = WithoutBuildKey(LoadTrustedKeysOwnedBy(paths.keyFolder, owner, report),
                                    paths.builtInKeyIsBuildKey, report);
  const SignatureCheck check = VerifyPackageSignature(copy, keys);
  if (!check.valid) {
    report("refused: " + check.reason);
    return kApplyRefused;
  }
  report("signature valid (key " + check.keyOrigin + ")");

  // The mark is written here after the install: its folder must be one only we may change.
  if (std::string why = WhyFolderNotPrivate(paths.markFolder, owner); !why.empty()) {
    report("refused: version mark folder " + why);
    return kApplyRefused;
  }
  const MarkReading mark = ReadVersionMark(paths.markFolder);
  // A garbled mark is only reported; DecideOffer still gets the reading and decides by its state.
  if (mark.state == MarkReading::State::Garbled)
    report("version mark not usable, the installed version counts: " + mark.problem);
  const std::string installed = GetFileVersion(paths.installedProgram);
  // Both versions come from files that are never the package path: the installed program and the
  // verified copy, which is what runs.
  const std::string offered = GetFileVersion(copy);
  const OfferDecision decision = DecideOffer(installed, mark, offered);
  // Every verdict except Install returns here; only SameAsInstalled returns 0.
  switch (decision.verdict) {
    case OfferVerdict::Unreadable:
      report("refused: version unreadable (installed \"" + installed + "\", package \"" + offered + "\")");
      return kApplyRefused;
    case OfferVerdict::OlderThanInstalled:
      report("refused: package version " + offered + " is older than the installed " + installed);
      return kApplyRefused;
    case OfferVerdict::NotAboveMark:
      report("refused: package version " + offered + " is not newer than " + decision.floor +
             ", the highest version installed before");
      return kApplyRefused;
    case OfferVerdict::SameAsInstalled:
      report("version " + offered + " is already installed: nothing to do");
      return kApplyNothingToDo;
    case OfferVerdict::Install:
      break;
  }
  // The installer writes a mirror of the installed tree that replaces it in one step.
  if (std::string why = StageTree(paths.installFolder); !why.empty()) {
    report("refused: the installed tree cannot be mirrored: " + why);
    return kApplyRefused;
  }
  const std::string staged = StagedTreeOf(paths.installFolder);
  report("installing version " + offered + " over " + installed + " into " + staged);
  const int code = runInstaller(copy, staged);
  report("installer ended with exit code " + std::to_string(code));
  // The installer's own code becomes the helper's exit code (for example 2, declined), and the
  // installed tree was never touched.
  if (code != 0) {
    if (std::string why = DiscardStagedTree(paths.installFolder); !why.empty()) report(why);
    return code;
  }
  // A failed exchange leaves the old tree in place, and the staged tree is discarded.
  if (std::string why = SwapInStagedTree(paths.installFolder, report); !why.empty()) {
    report("failed: " + why + "; the installed tree stays as it was");
    if (std::string left = DiscardStagedTree(paths.installFolder); !left.empty()) report(left);
    return kApplyFailed;
  }
  // The mark is raised only after the new tree is in place. A failure here is reported but leaves
  // the result at 0, since the install itself is done.
  if (auto ec = RaiseVersionMark(paths.markFolder, offered))
    report("installed, but the highest installed version could not be raised to " + offered + " in " +
           paths.markFolder + ": " + platform::ErrorText(ec));
  else
    report("highest installed version: " + offered);
  TrialRecord trial;
  trial.version = offered;
  trial.previous = installed;
  // Seconds since the epoch, the same unit ReportToTrial's `now` uses.
  trial.started = static_cast<int64_t>(std::time(nullptr));
  trial.reason = "installed by the update";
  if (auto ec = WriteTrialRecord(paths.markFolder, trial))
    report("installed, but the trial could not be recorded in " + paths.markFolder + ": " + platform::ErrorText(ec));
  else
    report("version " + offered + " is on trial; " + installed + " is kept to go back to");
  return code;
}

namespace {

// The trial record, once the run is ours and its folder only root's; false when refused.
bool ReadTrial(const ApplyPaths& paths, uint32_t owner, TrialReading& reading,
               const std::function<void(const std::string&)>& report) {
  // Same folder rule as the mark, since the trial record lives beside it.
  if (std::string why = WhyFolderNotPrivate(paths.markFolder, owner); !why.empty()) {
    report("refused: trial folder " + why);
    return false;
  }
  reading = ReadTrialRecord(paths.markFolder);
  // Only an unusable record refuses; a missing one passes, and each caller decides what that
  // means.
  if (reading.kind == TrialReading::Kind::Unusable) {
    report("refused: the trial record does not read: " + reading.problem);
    return false;
  }
  return true;
}

// Puts the kept tree back for `ended` (the record as the trial ends, its reason said) when the
// installed and the kept trees are the versions the trial names.
int RollBackTrial(const ApplyPaths& paths, const TrialRecord& ended,
                  const std::function<void(const std::string&)>& report) {
  const auto versionOf = VersionOfTreeIn(paths);
  const auto installed = versionOf(paths.installFolder);
  const auto previous = versionOf(PreviousTreeOf(paths.installFolder));
  // Both trees must be the versions the record names before anything moves. For a trial of 2.1
  // over 2.0, the installed tree must read 2.1 and the kept tree 2.0, otherwise the request is
  // refused and the trees stay as they are.
  if (!installed || *installed != *VersionNumber::Parse(ended.version)) {
    report("refused: the installed version is not " + ended.version + ", the one on trial");
    return kApplyRefused;
  }
  if (!previous || *previous != *VersionNumber::Parse(ended.previous)) {
    report("refused: the kept tree is not version " + ended.previous + ", the one the trial keeps");
    return kApplyRefused;
  }
  if (std::string why = RollBack(paths.installFolder, report); !why.empty()) {
    report("failed: " + why);
    return kApplyFailed;
  }
  // The record and the failed-version list are written after the exchange. Their failures are only
  // reported, and the result stays 0 because the previous tree is already in place.
  TrialRecord done = ended;
  done.state = TrialState::RolledBack;
  done.running = false;
  if (auto ec = WriteTrialRecord(paths.markFolder, done))
    report("rolled back, but the trial's end could not be recorded: " + platform::ErrorText(ec));
  if (auto ec = AddFailedVersion(paths.markFolder, ended.version))
    report("rolled back, but " + ended.version + " could not be added to the failed versions: " + platform::ErrorText(ec));
  report("rolled back from " + ended.version + " to " + ended.previous + " (" + done.reason + "); " +
         ended.version + " is never installed again");
  return 0;
}

}  // namespace

int RollBackOnRequest(const ApplyPaths& paths, uint32_t owner, const std::function<void(const std::string&)>& report) {
  platform::FolderLock oneRun;
  if (!BeginRun(paths, owner, oneRun, report)) return kApplyRefused;
  TrialReading reading;
  if (!ReadTrial(paths, owner, reading, report)) return kApplyRefused;
  // A record that is closed (committed or rolled back) counts as no trial, just as a missing one
  // does.
  if (reading.kind == TrialReading::Kind::Missing || reading.record.state != TrialState::Open) {
    report("refused: no update is on trial, so there is nothing to roll back");
    return kApplyRefused;
  }
  TrialRecord ended = reading.record;
  // Only the reason changes, so the record written by RollBackTrial says why the trial ended.
  ended.reason = "a member of the group asked for the previous version";
  return RollBackTrial(paths, ended, report);
}

int ReportToTrial(const ApplyPaths& paths, uint32_t owner, Request event, int64_t now, const TrialRules& rules,
                  const std::function<void(const std::string&)>& report) {
  platform::FolderLock oneRun;
  if (!BeginRun(paths, owner, oneRun, report)) return kApplyRefused;
  TrialReading reading;
  if (!ReadTrial(paths, owner, reading, report)) return kApplyRefused;
  // Returns 0, the same value as kApplyNothingToDo.
  if (reading.kind == TrialReading::Kind::Missing || reading.record.state != TrialState::Open)
    return kApplyNothingToDo;  // no trial: the starter asks at every start
  // Each event is one TrialSteps call on the record read. Install, RollBack and Refused reach the
  // default case and give kApplyUsage (64).
  TrialSteps steps(reading.record, rules);
  TrialVerdict verdict = TrialVerdict::Continue;
  switch (event) {
    case Request::TrialStart: verdict = steps.Start(now); break;
    case Request::TrialWindow: verdict = steps.WindowShown(now); break;
    case Request::TrialEnded: verdict = steps.Ended(now, false, ""); break;
    case Request::TrialFailed: verdict = steps.Ended(now, true, "the program ended by a signal or with a failure code"); break;
    case Request::TrialNoWindow: verdict = steps.NoWindowCheck(now); break;
    case Request::TrialPageError: verdict = steps.Error(now, "the page failed while the server answered"); break;
    case Request::TrialGood: verdict = steps.Good(now); break;
    case Request::TrialWaiting: verdict = steps.Waiting(now); break;
    default: return kApplyUsage;
  }
  const TrialRecord& after = steps.Record();
  // RollBackTrial writes the closed record itself. A rollback that succeeds still returns
  // kTrialErrorCounted (10), so the starter ends the start under way.
  if (verdict == TrialVerdict::RollBack) {
    const int code = RollBackTrial(paths, after, report);
    return code == 0 ? kTrialErrorCounted : code;
  }
  // The record is written before anything is reported, so a report never names a step that was not
  // recorded.
  if (auto ec = WriteTrialRecord(paths.markFolder, after)) {
    report("failed: the trial could not be recorded: " + platform::ErrorText(ec));
    return kApplyFailed;
  }
  if (steps.ErrorCounted()) report("version " + after.version + " on trial: " + after.reason);
  if (verdict == TrialVerdict::Commit)
    report("version " + after.version + " committed (" + after.reason + "); " + after.previous +
           " stays kept as the previous version");
  // A commit with no error counted returns 0; any counted error returns 10, whatever the verdict.
  return steps.ErrorCounted() ? kTrialErrorCounted : 0;
}

int RunInstaller(const std::string& installer, const std::string& installFolder) {
  platform::SpawnOptions options;
  options.workingDirectory = "/";
  uint32_t pid = 0;
  // A spawn that fails gives kApplyRefused, and so does a wait that yields no exit code.
  if (platform::SpawnProcess(installer, {"/SILENT", "/NOCANCEL", "/DIR=" + installFolder}, options, pid))
    return kApplyRefused;
  return platform::WaitProcess(pid, 0xFFFFFFFFu).value_or(kApplyRefused);
}

}  // namespace zent::apply
