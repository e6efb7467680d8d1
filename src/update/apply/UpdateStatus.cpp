#include "update/apply/UpdateStatus.h"

#include <nlohmann/json.hpp>

#include "common/Utils.h"
#include "platform/AtomicFile.h"
#include "platform/FsPath.h"
#include "update/VersionMark.h"
#include "update/apply/TreeSwap.h"

namespace zent::apply {
namespace {

std::string ProgramIn(const ApplyPaths& paths, const std::string& tree) {
  return tree + "/" + platform::LeafOf(paths.installedProgram);
}

}  // namespace

std::vector<std::string> ReadFailedVersions(const std::string& folder) {
  std::string text;
  std::vector<std::string> versions;
  if (platform::ReadWholeFile(folder + kFailedVersionsName, 4096, text)) return versions;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) versions.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return versions;
}

std::error_code AddFailedVersion(const std::string& folder, const std::string& version) {
  std::vector<std::string> versions = ReadFailedVersions(folder);
  std::erase(versions, version);
  versions.push_back(version);
  if (versions.size() > kMaxFailedVersions) versions.erase(versions.begin(), versions.end() - kMaxFailedVersions);
  std::string text;
  for (const auto& v : versions) text += v + "\n";
  return platform::ReplaceFileInFolder(folder, kFailedVersionsName, text, 0644);
}

UpdateStatus ReadUpdateStatus(const ApplyPaths& paths) {
  UpdateStatus s;
  s.installed = GetFileVersion(paths.installedProgram);
  s.kept = GetFileVersion(ProgramIn(paths, PreviousTreeOf(paths.installFolder)));
  const MarkReading mark = ReadVersionMark(paths.markFolder);
  if (mark.state == MarkReading::State::Read) s.highest = mark.version;
  s.trial = ReadTrialRecord(paths.markFolder);
  s.failed = ReadFailedVersions(paths.markFolder);
  return s;
}

std::string StatusText(const UpdateStatus& s) {
  const auto orNone = [](const std::string& v) { return v.empty() ? std::string("(none)") : v; };
  std::string text = "installed version:   " + orNone(s.installed) + "\n";
  text += "kept version:        " + orNone(s.kept) + "\n";
  text += "highest installed:   " + orNone(s.highest) + "\n";
  switch (s.trial.kind) {
    case TrialReading::Kind::Missing: text += "update trial:        (none)\n"; break;
    case TrialReading::Kind::Unusable: text += "update trial:        does not read: " + s.trial.problem + "\n"; break;
    case TrialReading::Kind::Read: {
      const TrialRecord& r = s.trial.record;
      text += "update trial:        " + std::string(TrialStateName(r.state)) + ", " + r.version + " over " +
              r.previous + "\n";
      text += "  attempts " + std::to_string(r.attempts) + ", errors " + std::to_string(r.errors) + ", refunds " +
              std::to_string(r.refunds) + ", waiting " + std::to_string(r.waitingSeconds) + " s\n";
      text += "  last decision:     " + r.reason + "\n";
      break;
    }
  }
  text += "failed versions:     ";
  for (size_t i = 0; i < s.failed.size(); ++i) text += (i ? ", " : "") + s.failed[i];
  text += s.failed.empty() ? "(none)\n" : "\n";
  return text;
}

std::string StatusJson(const UpdateStatus& s) {
  nlohmann::ordered_json j;
  j["installed"] = s.installed;
  j["kept"] = s.kept;
  j["highest"] = s.highest;
  if (s.trial.kind == TrialReading::Kind::Read) {
    const TrialRecord& r = s.trial.record;
    j["trial"] = {{"state", TrialStateName(r.state)}, {"version", r.version},     {"previous", r.previous},
                  {"attempts", r.attempts},          {"errors", r.errors},        {"refunds", r.refunds},
                  {"started", r.started},            {"waitingSeconds", r.waitingSeconds}, {"reason", r.reason}};
  } else if (s.trial.kind == TrialReading::Kind::Unusable) {
    j["trial"] = {{"problem", s.trial.problem}};
  } else {
    j["trial"] = nullptr;
  }
  j["failed"] = s.failed;
  // Invalid UTF-8 in a reason is replaced, never an exception.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace zent::apply
