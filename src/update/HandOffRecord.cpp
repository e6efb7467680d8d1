/*
 * Keeps two files of one package folder. WriteHandOffRecord stores the record before a hand-off,
 * the next start reads it with ReadHandOffRecord, JudgeHandOff compares its program version with
 * the current one, and RemoveHandOffRecord clears it. FailedPackages reads the list file anew on
 * every call and parses it with ParseFailedPackages. Add rewrites the whole list through
 * AddFailedPackage and FormatFailedPackages.
 */
#include "update/HandOffRecord.h"

#include <filesystem>

#include "common/Errors.h"
#include "common/Format.h"
#include "common/ProfileFile.h"
#include "platform/AtomicFile.h"
#include "platform/FsPath.h"
#include "platform/ErrorText.h"

namespace zent {
namespace {

constexpr char kSection[] = "HandOff";
// Read passes this cap of 64 KiB to ReadWholeFile; any nonzero result from that call makes Read
// return an empty list.
constexpr size_t kMaxListBytes = 64 << 10;

// Only lowercase digits pass, as FileSha256 writes them, so a list line with an uppercase hash is
// skipped by ParseFailedPackages.
bool IsHexDigest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::optional<HandOffRecord> ReadHandOffRecord(const std::string& folder) {
  const std::string path = folder + kHandOffRecordName;
  std::error_code ec;
  // A missing path, a folder or any other non-regular file gives nullopt; passing the error code
  // keeps the check from throwing.
  if (!std::filesystem::is_regular_file(platform::FsPath(path), ec)) return std::nullopt;
  const ProfileFile file(path);
  HandOffRecord r;
  r.packageName = file.ReadString(kSection, "Package", "");
  r.sha256 = file.ReadString(kSection, "SHA256", "");
  r.packageVersion = file.ReadString(kSection, "PackageVersion", "");
  r.appVersion = file.ReadString(kSection, "AppVersion", "");
  // A record without a package name counts as none, so JudgeHandOff answers None and
  // SettlePreviousHandOff removes neither a package nor the record.
  if (r.packageName.empty()) return std::nullopt;
  return r;
}

void WriteHandOffRecord(const std::string& folder, const HandOffRecord& record) {
  // One write of the whole record: a start never sees half of it.
  const std::string text = "[HandOff]\nPackage=" + record.packageName + "\nSHA256=" + record.sha256 +
                           "\nPackageVersion=" + record.packageVersion + "\nAppVersion=" + record.appVersion +
                           "\n";
  // The package folder may be written by others: a link planted at the name is replaced, never
  // followed (a run by root would otherwise overwrite whatever it points at).
  if (auto ec = platform::ReplaceFileInFolder(folder, kHandOffRecordName, text, 0644))
    throw Exception(Format("%s%s: %s", folder.c_str(), kHandOffRecordName, platform::ErrorText(ec).c_str()));
}

void RemoveHandOffRecord(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove(platform::FsPath(folder + kHandOffRecordName), ec);
}

HandOffVerdict JudgeHandOff(const std::optional<HandOffRecord>& record, std::string_view appVersion) {
  if (!record) return HandOffVerdict::None;
  // The installer restarts the program it installed; the same version means nothing changed.
  return record->appVersion == appVersion ? HandOffVerdict::Failed : HandOffVerdict::Succeeded;
}

// Each line is split at its first space, so a name may hold spaces. "- Update.exe" gives an empty
// hash and the name "Update.exe". A line with no space, or nothing after it, is skipped.
std::vector<FailedPackage> ParseFailedPackages(std::string_view text) {
  std::vector<FailedPackage> list;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed, because an npos end takes the rest of the
    // text.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 1 == line.size()) continue;
    const std::string_view hash = line.substr(0, space);
    if (hash != "-" && !IsHexDigest(hash)) continue;
    list.push_back({hash == "-" ? std::string() : std::string(hash), std::string(line.substr(space + 1))});
  }
  return list;
}

std::string FormatFailedPackages(const std::vector<FailedPackage>& list) {
  std::string text;
  // An empty hash is written as "-" so the line keeps two fields and parses back to the same
  // entry.
  for (const auto& e : list) text += (e.sha256.empty() ? "-" : e.sha256) + " " + e.name + "\n";
  return text;
}

void AddFailedPackage(std::vector<FailedPackage>& list, const FailedPackage& entry) {
  // An entry matching by name or by a non-empty hash is dropped before the new one is appended, so
  // a package moves to the end instead of appearing twice. Empty hashes never match each other.
  std::erase_if(list, [&](const FailedPackage& e) {
    return e.name == entry.name || (!entry.sha256.empty() && e.sha256 == entry.sha256);
  });
  list.push_back(entry);
  // Only the oldest entries go: with 16 kept, the 17th Add drops the first.
  if (list.size() > kMaxFailedPackages) list.erase(list.begin(), list.end() - kMaxFailedPackages);
}

std::vector<FailedPackage> FailedPackages::Read() const {
  std::string text;
  if (platform::ReadWholeFile(folder_ + kFailedPackagesName, kMaxListBytes, text)) return {};
  return ParseFailedPackages(text);
}

// An empty sha256 matches by name only, because entries of unknown hash hold an empty string that
// would otherwise match.
bool FailedPackages::Contains(std::string_view name, std::string_view sha256) const {
  for (const auto& e : Read()) {
    if (e.name == name || (!sha256.empty() && e.sha256 == sha256)) return true;
  }
  return false;
}

// The list is read, changed and replaced whole. Lines that did not parse are gone from the
// rewritten file.
void FailedPackages::Add(const FailedPackage& entry) {
  auto list = Read();
  AddFailedPackage(list, entry);
  if (auto ec = platform::ReplaceFileInFolder(folder_, kFailedPackagesName, FormatFailedPackages(list), 0644))
    throw Exception(Format("%s%s: %s", folder_.c_str(), kFailedPackagesName, platform::ErrorText(ec).c_str()));
}

}  // namespace zent
