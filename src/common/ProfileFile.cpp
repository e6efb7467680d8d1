/*
 * Reads and writes keys in a profile file, parsing it each time through ProfileText. Every read
 * loads the whole file again, with nothing cached between calls. A write locks the file's folder,
 * reads the current bytes, sets the key, and replaces the file in one piece. Write failures raise
 * ProfileError, while read failures fall back to the caller's default.
 */
#include "common/ProfileFile.h"

#include <filesystem>

#include "common/Format.h"
#include "platform/AtomicFile.h"
#include "platform/FsPath.h"
#include "platform/ErrorText.h"

namespace zent {
namespace {

// The file's bytes; a file that is missing, unreadable or too large reads as empty.
std::string ReadForLookup(const std::string& fileName) {
  std::string bytes;
  // ReadWholeFile returns an error code that is set on failure, so any partial bytes are dropped
  // and lookups see an empty profile.
  if (platform::ReadWholeFile(fileName, ProfileFile::kMaxFileSize, bytes)) bytes.clear();
  return bytes;
}

std::string FolderOf(const std::string& fileName) {
  const std::string folder = platform::Utf8Of(platform::FsPath(fileName).parent_path());
  // A bare file name has an empty parent, so "." locks the current folder instead.
  return folder.empty() ? std::string(".") : folder;
}

}  // namespace

// Accepts an optional sign, an optional "0x" prefix and then digits. The limit depends on the
// form: "2147483648" fails unsigned, "-2147483648" gives 0 - 0x80000000 = INT32_MIN, and "-0x1"
// gives 0 - 1 = -1. An empty text, a lone sign, or any other character gives nullopt.
std::optional<int32_t> ParseProfileInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // The check runs after every digit, so value never grows past one digit beyond the 32-bit
    // limit and cannot overflow 64 bits.
    if (value > limit) return std::nullopt;
  }
  // Wrap-around in 32 bits: "0xFFFFFFFF" is -1, "-2147483648" fits.
  uint32_t bits = static_cast<uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const auto value = ProfileText(ReadForLookup(fileName_)).Find(section, key);
  return value ? *value : std::string(defaultValue);
}

int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                 int32_t defaultValue) const {
  const auto value = ProfileText(ReadForLookup(fileName_)).Find(section, key);
  if (!value) return defaultValue;
  // A value that does not parse falls back to the default, just as a missing key does.
  return ParseProfileInteger(*value).value_or(defaultValue);
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  // Any nonzero integer reads as true; a value that is not a number yields the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  const std::string folder = FolderOf(fileName_);
  platform::FolderLock lock;
  if (const auto ec = lock.Acquire(folder)) {
    // Only a missing folder, or a path part that is not a folder, aborts here, since then the
    // write below could not succeed either.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
      throw ProfileError(Format("写入配置文件失败[%s]: %s", fileName_.c_str(), platform::ErrorText(ec).c_str()));
    // Any other lock failure (a folder we may write but not list, say) only costs the
    // protection against a concurrent writer; the write itself can still succeed.
  }

  std::string bytes;
  const auto readError = platform::ReadWholeFile(fileName_, kMaxFileSize, bytes);
  const bool exists = !readError;
  // Never replace a file we could not read in full: its content would be lost.
  if (readError && readError != std::errc::no_such_file_or_directory)
    throw ProfileError(Format("读取配置文件失败[%s]: %s", fileName_.c_str(), platform::ErrorText(readError).c_str()));

  ProfileText text(bytes);
  text.Set(section, key, value);
  // Comparing the new bytes with the old leaves the file untouched when the key already holds this
  // value; a missing file is always written.
  if (exists && text.Bytes() == bytes) return;  // already stored: spare the disk a rewrite
  if (const auto ec = platform::ReplaceFile(fileName_, text.Bytes()))
    throw ProfileError(Format("写入配置文件失败[%s]: %s", fileName_.c_str(), platform::ErrorText(ec).c_str()));
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  // Integers are stored in decimal, which ParseProfileInteger reads back unchanged.
  WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  // Booleans are stored as "1" or "0", which ReadBool reads back through ReadInteger.
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace zent
