/*
 * Reads and writes the binary language package and answers lookups on its entries. The file is a
 * little-endian 32-bit format version, then the identifier and display name, then key and text
 * pairs up to the end of the file, each string stored as a 32-bit byte length followed by UTF-16LE
 * bytes. FieldReader measures the stream first and checks each length against the bytes left, so a
 * damaged length throws SRFormatError instead of reading past the end. The identifier and keys are
 * upper-cased on every way in and on every lookup, so matching ignores letter case.
 */
#include "lang/SRPackage.h"

#include <filesystem>
#include <memory>
#include <fstream>
#include <istream>
#include <ostream>

// Selects PCRE2's 8-bit code-unit API, so patterns and subjects are UTF-8 bytes; it has to be
// defined before the include.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "common/Encoding.h"
#include "common/Format.h"
#include "platform/FsPath.h"
#include "platform/TextCase.h"

namespace zent {
namespace {

// Reads the package's fields from a stream whose size is known up front, so that no length
// field is trusted beyond the bytes that really follow it.
class FieldReader {
 public:
  explicit FieldReader(std::istream& in) : in_(in) {
    // clear() resets earlier failure flags so that the seeks work on a stream that was already
    // read.
    in_.clear();
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    in_.seekg(0, std::ios::beg);
    // A stream that cannot seek reports -1 and is rejected here.
    if (end < 0 || !in_) throw SRFormatError("语言文件无法读取");
    size_ = static_cast<uint64_t>(end);
  }

  bool AtEnd() const { return pos_ >= size_; }

  uint32_t U32() {
    unsigned char b[4];
    Bytes(reinterpret_cast<char*>(b), sizeof b);
    // Little-endian: bytes 01 00 00 00 give 1. The top byte is cast first because an int-promoted
    // byte of 128 or more shifted by 24 would overflow.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }

  std::string Utf16Text() {
    const uint32_t length = U32();
    // UTF-16 code units are two bytes, so an odd length cannot be a text; pos_ - 4 is where the
    // length field began.
    if (length % 2 != 0) throw SRFormatError(Format("语言文件格式错误: 位置%llu的长度%u不是偶数",
                                                     static_cast<unsigned long long>(pos_ - 4), length));
    // Compared with the bytes left instead of pos_ + length, which cannot overflow because pos_
    // never passes size_.
    if (length > size_ - pos_)
      throw SRFormatError(Format("语言文件格式错误: 位置%llu的长度%u超出文件",
                                  static_cast<unsigned long long>(pos_ - 4), length));
    std::string raw(length, '\0');
    Bytes(raw.data(), raw.size());
    return Utf16leToUtf8(raw);
  }

 private:
  void Bytes(char* out, size_t n) {
    if (n > size_ - pos_) throw SRFormatError("语言文件格式错误: 文件不完整");
    // A zero-length text reads nothing, so the stream is not touched for it.
    if (n == 0) return;
    if (!in_.read(out, static_cast<std::streamsize>(n))) throw SRFormatError("语言文件无法读取");
    pos_ += n;
  }

  std::istream& in_;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

void PutU32(std::ostream& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  out.write(b, sizeof b);
}

void PutUtf16Text(std::ostream& out, std::string_view utf8) {
  const std::string raw = Utf8ToUtf16le(utf8);
  // The length is the byte count of the UTF-16LE text, as Utf16Text expects.
  PutU32(out, static_cast<uint32_t>(raw.size()));
  out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
}

// Opens an existing package file for reading; a missing file is the caller's error.
std::ifstream OpenExisting(const std::string& fileName) {
  std::error_code ec;
  // A missing file throws the general Exception, not SRFormatError.
  if (!std::filesystem::is_regular_file(platform::FsPath(fileName), ec))
    throw Exception(Format("文件\"%s\"不存在", fileName.c_str()));
  // Linux has no share modes: a writer elsewhere is not kept out while we read.
  std::ifstream in(platform::FsPath(fileName), std::ios::binary);
  if (!in) throw SRFormatError(Format("语言文件无法读取[%s]", fileName.c_str()));
  return in;
}

// Reads the version; true when it is ours.
bool ReadVersion(FieldReader& reader) { return reader.U32() == SRPackage::kFormatVersion; }

SRData ReadHeader(FieldReader& reader) {
  SRData type;
  // Upper-cased on read, so identifiers compare without case wherever they are used.
  type.ID = platform::UpperCaseText(reader.Utf16Text());
  type.Value = reader.Utf16Text();
  return type;
}

}  // namespace

void SRPackage::Load(const std::string& fileName) {
  std::ifstream in = OpenExisting(fileName);
  Load(in);
}

void SRPackage::Load(std::istream& stream) {
  // Entries are cleared first, but type_ is replaced only for a matching version: a file of
  // another version leaves no entries and the previous type.
  entries_.clear();
  FieldReader reader(stream);
  if (!ReadVersion(reader)) return;
  type_ = ReadHeader(reader);
  // A pair cut short throws from Utf16Text, leaving the entries read so far in the object.
  while (!reader.AtEnd()) {
    // The key is read in its own statement because the order in which call arguments are evaluated
    // is unspecified.
    std::string key = platform::UpperCaseText(reader.Utf16Text());
    // A key repeated in the file, or two keys differing only in case, keeps the later text.
    entries_.insert_or_assign(std::move(key), reader.Utf16Text());
  }
}

bool SRPackage::ReadFileType(const std::string& fileName, SRData& type) {
  std::ifstream in = OpenExisting(fileName);
  FieldReader reader(in);
  // Only the version and header are read, so discovery never reads the texts.
  if (!ReadVersion(reader)) return false;
  type = ReadHeader(reader);
  return true;
}

void SRPackage::Save(const std::string& fileName) const {
  std::ofstream out(platform::FsPath(fileName), std::ios::binary | std::ios::trunc);
  if (!out) throw SRFormatError(Format("语言文件无法写入[%s]", fileName.c_str()));
  Save(out);
  // close() flushes, and a failure while flushing or in an earlier write shows only afterwards,
  // hence the second check.
  out.close();
  if (!out) throw SRFormatError(Format("语言文件无法写入[%s]", fileName.c_str()));
}

void SRPackage::Save(std::ostream& stream) const {
  PutU32(stream, kFormatVersion);
  PutUtf16Text(stream, type_.ID);
  PutUtf16Text(stream, type_.Value);
  for (const auto& [key, value] : entries_) {
    PutUtf16Text(stream, key);
    PutUtf16Text(stream, value);
  }
}

bool SRPackage::TryGetScript(std::string_view id, std::string& text) const {
  const auto it = entries_.find(platform::UpperCaseText(id));
  if (it == entries_.end()) return false;
  text = it->second;
  return true;
}

// A missing key gives an empty string, which looks the same as an empty text.
std::string SRPackage::GetScript(std::string_view id) const {
  std::string text;
  TryGetScript(id, text);
  return text;
}

void SRPackage::SetScript(std::string_view id, std::string text) {
  entries_.insert_or_assign(platform::UpperCaseText(id), std::move(text));
}

void SRPackage::SetType(const SRData& type) {
  type_ = type;
  // Upper-cased as on read, so a package built in code saves the same way as one loaded.
  type_.ID = platform::UpperCaseText(type.ID);
}

std::vector<std::string> SRPackage::FindScripts(std::string_view pattern) const {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Compiled with PCRE2_UTF, so the pattern must be valid UTF-8; an invalid pattern throws with
  // PCRE2's message.
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF, &error,
                    &offset, nullptr),
      &pcre2_code_free);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw SRFormatError(Format("无效的查找模式[%.*s]: %s", static_cast<int>(pattern.size()), pattern.data(),
                                reinterpret_cast<const char*>(message)));
  }
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
  if (!data) throw SRFormatError("内存不足");
  std::vector<std::string> keys;
  // PCRE2_NOTEMPTY rejects empty matches, so "X*" lists only keys holding an "X" instead of every
  // key; keys are upper-case, so patterns must be written for upper-case text.
  for (const auto& entry : entries_) {
    // Keys are valid UTF-8 (they were converted from UTF-16), so a failing match means "no".
    if (pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(entry.first.data()), entry.first.size(), 0,
                    PCRE2_NOTEMPTY, data.get(), nullptr) >= 0)
      keys.push_back(entry.first);
  }
  return keys;
}

}  // namespace zent
