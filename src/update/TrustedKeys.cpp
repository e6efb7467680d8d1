/*
 * Builds the list of keys an update package may be signed with. LoadTrustedKeysOwnedBy starts from
 * the built-in key, adds each acceptable ".pub" file of the folder in name order, then drops every
 * entry whose key the folder's revocation list names, the built-in one included. ReadKeyFile
 * guards each file: it must be a regular file, not a link, private to the given owner and within
 * its size cap. A rejected file never stops the load; the reason goes to `log` and the rest goes
 * on.
 */
#include "update/TrustedKeys.h"

#include <algorithm>
#include <filesystem>

#include "common/PrivatePath.h"
#include "platform/FileStatus.h"
#include "platform/FsPath.h"
#include "platform/ReadOnlyFile.h"
#include "platform/ErrorText.h"
#include "update/BuiltInUpdateKey.h"  // generated at configure time into the build folder

namespace zent {
namespace {

// The text of one key file (or the revocation list) when it may be trusted, else nullopt
// with the reason.
std::optional<std::string> ReadKeyFile(const std::string& path, uint32_t owner, uint64_t maxSize, std::string& why) {
  platform::PathStatus st;
  if (auto ec = platform::GetPathStatus(path, st)) {
    why = platform::ErrorText(ec);
    return std::nullopt;
  }
  // A link is reported as such, so the log tells it apart from a folder or device.
  if (!st.regularFile) {
    why = st.link ? "a link, not a file" : "not a regular file";
    return std::nullopt;
  }
  if (why = WhyNotPrivate(st, owner); !why.empty()) return std::nullopt;
  platform::ReadOnlyFile file;
  if (auto ec = file.Open(path, /*followLink=*/false)) {
    why = platform::ErrorText(ec);
    return std::nullopt;
  }
  // The size is taken from the opened file, so the cap applies to what is actually read.
  if (file.Size() > maxSize) {
    why = "larger than " + std::to_string(maxSize) + " bytes";
    return std::nullopt;
  }
  std::string text(static_cast<size_t>(file.Size()), '\0');
  size_t got = 0;
  if (auto ec = file.ReadAt(0, text.data(), text.size(), got)) {
    why = platform::ErrorText(ec);
    return std::nullopt;
  }
  // Fewer bytes than the size may arrive; the text is cut to what was read.
  text.resize(got);
  return text;
}

// The keys of the revocation list: one public key a line; blank lines and lines starting
// with "#" are comments. A line that holds no key is logged and skipped.
std::vector<UpdatePublicKey> ParseRevokedKeys(const std::string& text, const std::string& path,
                                              const std::function<void(const std::string&)>& log) {
  std::vector<UpdatePublicKey> revoked;
  size_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Counts comment and blank lines too, so a logged number points at the file's real line.
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    UpdatePublicKey key{};
    std::string why;
    if (ParsePublicKey(line, key, why)) {
      revoked.push_back(key);
    } else if (log) {
      log(path + ":" + std::to_string(lineNumber) + " ignored: " + why);
    }
  }
  return revoked;
}

}  // namespace

UpdatePublicKey BuiltInUpdateKey() {
  UpdatePublicKey key{};
  std::copy(std::begin(kBuiltInUpdateKeyBytes), std::end(kBuiltInUpdateKeyBytes), key.begin());
  return key;
}

bool BuiltInKeyIsBuildKey() { return kBuiltInUpdateKeyIsBuildKey; }

std::vector<TrustedKey> WithoutBuildKey(std::vector<TrustedKey> keys, bool builtInIsBuildKey,
                                        const std::function<void(const std::string&)>& log) {
  // With a vendor key built in, the list passes unchanged and nothing is logged.
  if (!builtInIsBuildKey) return keys;
  std::erase_if(keys, [](const TrustedKey& k) { return k.origin == kBuiltInKeyOrigin; });
  if (log)
    log("the built-in update key is the build's own and is not trusted here; root trusts it by "
        "putting its public key into the key folder");
  return keys;
}

std::vector<TrustedKey> LoadTrustedKeys(const std::string& folder,
                                        const std::function<void(const std::string&)>& log) {
  return LoadTrustedKeysOwnedBy(folder, 0, log);
}

std::vector<TrustedKey> LoadTrustedKeysOwnedBy(const std::string& folder, uint32_t owner,
                                               const std::function<void(const std::string&)>& log) {
  // The built-in key is always first, so only the revocation list can remove it here.
  std::vector<TrustedKey> keys{{BuiltInUpdateKey(), kBuiltInKeyOrigin}};
  auto ignore = [&](const std::string& what, const std::string& why) {
    if (log) log("update key " + what + " ignored: " + why);
  };

  std::string dir = folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  platform::PathStatus st;
  if (auto ec = platform::GetPathStatus(dir, st)) {
    // A missing folder is silent and adds nothing; any other status error is logged.
    if (ec != std::errc::no_such_file_or_directory) ignore("folder " + dir, platform::ErrorText(ec));
    return keys;
  }
  std::string why = st.link ? "a link, not a folder" : !st.folder ? "not a folder" : WhyNotPrivate(st, owner);
  // Whoever may rename a folder above could swap the whole folder.
  if (why.empty()) why = WhyFolderNotPrivate(platform::Utf8Of(platform::FsPath(dir).parent_path()), owner);
  if (!why.empty()) {
    ignore("folder " + dir, why);
    return keys;
  }

  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(platform::FsPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = platform::Utf8Of(it->path().filename());
    // The length test leaves out a file named just ".pub".
    if (name.size() > 4 && name.ends_with(".pub")) names.push_back(std::move(name));
  }
  if (ec) ignore("folder " + dir, platform::ErrorText(ec));
  // Sorted so keys are added in a fixed order whatever the directory lists first.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string path = dir + "/" + name;
    const auto text = ReadKeyFile(path, owner, kMaxKeyFileSize, why);
    TrustedKey key;
    if (text && ParsePublicKey(*text, key.key, why)) {
      key.origin = path;
      keys.push_back(std::move(key));
    } else {
      ignore(path, why);
    }
  }

  const std::string revokedPath = dir + "/" + kRevokedKeysFile;
  platform::PathStatus revokedStatus;
  if (platform::GetPathStatus(revokedPath, revokedStatus)) return keys;  // no list: nothing revoked
  const auto revokedText = ReadKeyFile(revokedPath, owner, kMaxRevokedKeysFileSize, why);
  if (!revokedText) {
    ignore(revokedPath, why);
    return keys;
  }
  const auto revoked = ParseRevokedKeys(*revokedText, revokedPath, log);
  // Compares whole keys: each revoked key removes every entry holding it, file or built-in, with
  // one log line per removed entry.
  std::erase_if(keys, [&](const TrustedKey& key) {
    if (std::find(revoked.begin(), revoked.end(), key.key) == revoked.end()) return false;
    if (log) log("update key " + key.origin + " revoked by " + revokedPath);
    return true;
  });
  return keys;
}

}  // namespace zent
