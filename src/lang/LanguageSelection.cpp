/*
 * Implements the process's language choice. SetLanguageResPath, serialised by its own mutex, drops
 * the previous discovery, lists matching files in name order, keeps the first file per identifier,
 * sorts by display name, picks and loads the default, then reads the overrides file.
 * GetLanguageResource and SetThreadLanguage turn an identifier into a shared LanguageResource, and
 * LoadResource reads each resource at most once. Translate takes the thread's choice or the
 * default, applies a pending override to it once and otherwise asks the resource. No two of the
 * three shared mutexes are held at once; setPathLock_ encloses them.
 */
#include "lang/LanguageSelection.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "common/Encoding.h"
#include "common/FileLog.h"
#include "common/ProfileFile.h"
#include "platform/AtomicFile.h"
#include "platform/FsPath.h"
#include "platform/TextCase.h"
#include "platform/ErrorText.h"

namespace zent {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOverridesFile = "LanguageEx.ini";

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The code stands alone at the identifier's start or end: "[^A-Z]CODE$|^CODE[^A-Z]|^CODE$".
// Bytes suffice: every byte of a multi-byte UTF-8 character lies outside A-Z.
bool HasCodePart(std::string_view id, std::string_view code) {
  if (id == code) return true;
  // An identifier no longer than the code can only match by being equal, and the size check makes
  // sure the neighbouring byte read below exists.
  if (id.size() <= code.size()) return false;
  // With code "CN", "CN_ZH" matches here because "_" follows; "CNY" does not, since "Y" is an
  // upper-case letter.
  if (id.substr(0, code.size()) == code && !IsUpperLetter(id[code.size()])) return true;
  // With code "CN", "ZH_CN" matches because the byte before the last two is "_"; "ZHCN" does not.
  return id.substr(id.size() - code.size()) == code && !IsUpperLetter(id[id.size() - code.size() - 1]);
}

}  // namespace

size_t DefaultLanguageIndex(const std::vector<std::string>& ids) {
  // The code order outranks the list order: with ids {"EN_US", "ZH_CN"}, the pass for "CN" returns
  // 1 before "US" is ever tried.
  for (std::string_view code : {"CN", "ZH", "US", "EN"}) {
    for (size_t i = 0; i < ids.size(); ++i)
      if (HasCodePart(ids[i], code)) return i;
  }
  // No preferred code anywhere: the first identifier, which is why `ids` must not be empty.
  return 0;
}

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
  // Greedy match with one back-tracking point per "*": linear in practice, never recursive.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  // Bytes are compared one at a time after AsciiUpper.
  auto same = [](char a, char b) { return AsciiUpper(std::string_view(&a, 1)) == AsciiUpper(std::string_view(&b, 1)); };
  while (n < name.size()) {
    // A "*" records its position and the name position it started from, first matching nothing.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // After a mismatch the last "*" swallows one more name byte and the rest of the pattern is
      // retried. For "*.lng" against "a.b.lng", the first "." fails at "b", so the star grows
      // until ".lng" lines up with the tail.
      p = starP + 1;
      n = ++starN;
    } else {
      // A mismatch with no earlier "*" cannot be recovered.
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing "*"s match the empty rest, so "lang*" matches "lang"; any other pattern left over
  // means the name ended too soon.
  return p == pattern.size();
}

std::map<std::string, std::string> ParseLanguageOverrides(std::string bytes) {
  std::map<std::string, std::string> overrides;
  for (auto& entry : ProfileText(std::move(bytes)).Entries()) {
    // An empty value is dropped instead of being stored as an override.
    if (entry.value.empty()) continue;
    // The whole key is upper-cased, as the lookup forms it; the first line of a key wins,
    // as it does for the profile functions.
    overrides.emplace(platform::UpperCaseText(entry.section + "." + entry.key), std::move(entry.value));
  }
  return overrides;
}

void LanguageSelection::SetLanguageResPath(const std::string& folder, const std::string& pattern) {
  // Held for the whole rediscovery so that two calls cannot interleave their clearing and
  // refilling; Clear takes it too.
  const std::lock_guard serial(setPathLock_);
  // Runs before the folder check, so a missing folder leaves no languages, default or overrides;
  // loaded resources stay.
  ForgetDiscovery();
  std::error_code ec;
  const fs::path dir = fs::absolute(platform::FsPath(folder), ec);
  if (ec || !fs::is_directory(dir, ec)) return;

  // Name order, so that "the first file listed" is the same on every file system.
  std::vector<fs::path> files;
  // Listing stops at the first iteration error, but the files found until then are still used; an
  // entry whose type cannot be read is just skipped.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && MatchesFilePattern(platform::Utf8Of(it->path().filename()), pattern))
      files.push_back(it->path());
  }
  if (ec) AppLog().Log(2, "语言文件夹[" + platform::Utf8Of(dir) + "]无法列出: " + platform::ErrorText(ec));
  std::sort(files.begin(), files.end());

  std::vector<LanguageInfo> found;
  for (const fs::path& path : files) {
    const std::string file = platform::Utf8Of(path);
    try {
      SRData type;
      // Only the header is read here; a file of another format version is skipped, and one that
      // cannot be read throws and is logged below.
      if (!SRPackage::ReadFileType(file, type)) {
        AppLog().Log(2, "语言文件[" + file + "]的版本不受支持");
        continue;
      }
      // Identifiers arrive upper-cased from the header reader, so "zh_cn" and "ZH_CN" collide and
      // the file earlier in name order wins.
      const bool known = std::any_of(found.begin(), found.end(),
                                     [&](const LanguageInfo& l) { return l.Language.ID == type.ID; });
      if (!known) found.push_back({file, {type.ID, type.Value}});
    } catch (const std::exception& e) {
      AppLog().Log("语言文件[" + file + "]不可用: ", e);
    }
  }
  // Compared as UTF-16 code units; the sort is stable, so equal display names keep file-name
  // order, and DefaultLanguageIndex reads this order.
  std::stable_sort(found.begin(), found.end(), [](const LanguageInfo& a, const LanguageInfo& b) {
    return Utf8ToUtf16(a.Language.Name) < Utf8ToUtf16(b.Language.Name);
  });

  std::string defaultID;
  std::string defaultFile;
  if (!found.empty()) {
    std::vector<std::string> ids;
    for (const auto& l : found) ids.push_back(l.Language.ID);
    const LanguageInfo& chosen = found[DefaultLanguageIndex(ids)];
    defaultID = chosen.Language.ID;
    defaultFile = chosen.File;
  }
  std::shared_ptr<LanguageResource> defaultResource;
  // Loaded before languagesLock_ is taken, so the file read holds up no reader of the language
  // list; the result is null when the file has vanished.
  if (!defaultID.empty()) defaultResource = LoadResource(defaultID, defaultFile);
  {
    // The list, the default identifier and its resource are replaced together, so a reader never
    // sees a default from one discovery next to the list of another.
    const std::unique_lock lock(languagesLock_);
    languages_ = std::move(found);
    defaultID_ = defaultID;
    defaultResource_ = defaultResource;
  }

  const fs::path overrides = dir / kOverridesFile;
  if (fs::exists(overrides, ec)) ReadOverrides(platform::Utf8Of(overrides));
}

void LanguageSelection::ReadOverrides(const std::string& fileName) {
  std::string bytes;
  // The read is capped at ProfileFile::kMaxFileSize; on failure the overrides stay empty as
  // ForgetDiscovery left them.
  if (const auto ec = platform::ReadWholeFile(fileName, ProfileFile::kMaxFileSize, bytes)) {
    AppLog().Log(2, "语言替换文件[" + fileName + "]无法读取: " + platform::ErrorText(ec));
    return;
  }
  std::map<std::string, std::string> overrides = ParseLanguageOverrides(std::move(bytes));
  const std::unique_lock lock(resourcesLock_);
  overrides_ = std::move(overrides);
  // The atomic flag lets Translate skip the exclusive lock once every override has been applied,
  // or when there were none.
  overridesPending_ = !overrides_.empty();
}

std::shared_ptr<LanguageResource> LanguageSelection::LoadResource(const std::string& id, const std::string& file) {
  {
    // Shared lock first: most calls find the resource already loaded.
    const std::shared_lock lock(resourcesLock_);
    for (const auto& r : resources_)
      if (r->ID() == id) return r;
  }
  const std::unique_lock lock(resourcesLock_);
  // Another thread may have loaded it between the two locks.
  for (const auto& r : resources_)
    if (r->ID() == id) return r;
  std::error_code ec;
  // Checked only for a new resource; a file gone since discovery gives null and caches nothing, so
  // a later call can try again.
  if (!fs::is_regular_file(platform::FsPath(file), ec)) return nullptr;
  auto resource = std::make_shared<LanguageResource>();
  resource->Load(id, file);  // kept even when unreadable: its lookups then fall back
  resources_.push_back(resource);
  return resource;
}

std::shared_ptr<LanguageResource> LanguageSelection::GetLanguageResource(const std::string& id) {
  std::string wanted;
  std::string file;
  {
    const std::shared_lock lock(languagesLock_);
    // An empty id means the default. Identifiers are compared as given and discovered ones are
    // upper-case, so callers pass upper-case, as SetThreadLanguage does.
    wanted = id.empty() ? defaultID_ : id;
    if (wanted.empty()) return nullptr;
    const auto it = std::find_if(languages_.begin(), languages_.end(),
                                 [&](const LanguageInfo& l) { return l.Language.ID == wanted; });
    if (it != languages_.end()) file = it->File;
  }
  if (file.empty()) {
    // Not discovered (any more): a resource loaded before a later discovery may still be there.
    const std::shared_lock lock(resourcesLock_);
    for (const auto& r : resources_)
      if (r->ID() == wanted) return r;
    return nullptr;
  }
  return LoadResource(wanted, file);
}

void LanguageSelection::SetThreadLanguage(const std::string& id) {
  const std::thread::id self = std::this_thread::get_id();
  if (id.empty()) {
    // Without an entry CurrentLanguageResource falls back to the default.
    const std::unique_lock lock(threadsLock_);
    threadChoices_.erase(self);
    return;
  }
  // An unknown or unloadable id returns before the map is touched, so the thread keeps its
  // previous choice.
  auto resource = GetLanguageResource(platform::UpperCaseText(id));
  if (!resource) return;
  const std::unique_lock lock(threadsLock_);
  // The shared_ptr keeps the thread's resource usable even when a rediscovery no longer lists its
  // language.
  threadChoices_[self] = std::move(resource);
}

std::shared_ptr<LanguageResource> LanguageSelection::CurrentLanguageResource() const {
  {
    const std::shared_lock lock(threadsLock_);
    // The emptiness test skips the lookup when no thread has chosen a language.
    if (!threadChoices_.empty()) {
      const auto it = threadChoices_.find(std::this_thread::get_id());
      if (it != threadChoices_.end()) return it->second;
    }
  }
  const std::shared_lock lock(languagesLock_);
  // Null when nothing was discovered or the default's file could not be found.
  return defaultResource_;
}

std::string LanguageSelection::Translate(std::string_view key, std::string_view fallback) {
  const std::shared_ptr<LanguageResource> resource = CurrentLanguageResource();
  if (!resource) return std::string(fallback);
  // Read without a lock: a stale true costs one lookup under the exclusive lock, and a stale false
  // only delays the override to a later call.
  if (overridesPending_) {
    // Formed like the keys of ParseLanguageOverrides: resource "ZH_CN" and text "Ok" give
    // "ZH_CN.OK".
    const std::string overrideKey = platform::UpperCaseText(resource->ID() + "." + std::string(key));
    const std::unique_lock lock(resourcesLock_);
    const auto it = overrides_.find(overrideKey);
    if (it != overrides_.end()) {
      // The override moves into the resource and is erased, so each is applied once and later
      // calls find it through Get; writing under the exclusive lock keeps it apart from readers in
      // Get.
      std::string text = std::move(it->second);
      overrides_.erase(it);
      overridesPending_ = !overrides_.empty();
      resource->Update(key, text);
      return text;
    }
  }
  // Shared, because Update writes into the same resource under the exclusive lock.
  const std::shared_lock lock(resourcesLock_);
  return resource->Get(key, fallback);
}

std::vector<LanguageInfo> LanguageSelection::Languages() const {
  const std::shared_lock lock(languagesLock_);
  return languages_;
}

std::string LanguageSelection::DefaultLanguageID() const {
  const std::shared_lock lock(languagesLock_);
  return defaultID_;
}

// Both callers hold setPathLock_; loaded resources and thread choices survive.
void LanguageSelection::ForgetDiscovery() {
  {
    const std::unique_lock lock(languagesLock_);
    languages_.clear();
    defaultID_.clear();
    defaultResource_.reset();
  }
  const std::unique_lock lock(resourcesLock_);
  overrides_.clear();
  overridesPending_ = false;
}

void LanguageSelection::Clear() {
  const std::lock_guard serial(setPathLock_);
  {
    const std::unique_lock lock(threadsLock_);
    // Everything is emptied; a resource a caller still holds stays alive through its shared_ptr.
    threadChoices_.clear();
  }
  ForgetDiscovery();
  const std::unique_lock lock(resourcesLock_);
  resources_.clear();
}

}  // namespace zent
