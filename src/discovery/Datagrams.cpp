/*
 * Converts discovery records between their fixed-size byte layout and UTF-8 fields, and parses an
 * answer's comma-separated text form. Integers are written and read little-endian byte by byte.
 * Strings go through the ANSI code page, and CutGbk trims them at a character boundary so each
 * length byte and its bytes fit the field. FromString splits the text with SplitCommaText, reads
 * numbers with ParseInt32 (which throws ConvertError) and stores strings through the cutting
 * setters.
 */
#include "discovery/Datagrams.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "common/Errors.h"
#include "common/Format.h"
#include "common/LogText.h"
#include "platform/AnsiCodePage.h"

namespace zent {
namespace {

// Answer record offsets.
constexpr size_t kOffMacType = 0, kOffMsgType = 4, kOffIp = 8, kOffPort = 24, kOffExist = 28,
                 kOffUrl = 32, kOffText = 133;
// Request record offsets.
constexpr size_t kReqOffText = 8;

// The low byte goes first, so 0x01020304 is written as 04 03 02 01; a negative value keeps its
// two's-complement bits through the unsigned cast.
void PutInt32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// Each byte is widened to uint32_t before shifting, so p[3] << 24 stays in unsigned arithmetic.
int32_t GetInt32(const uint8_t* p) {
  const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(u);
}

// GBK bytes cut to at most maxBytes at a character boundary, so a double-byte character is
// never split into a stray lead byte.
std::string CutGbk(std::string gbk, size_t maxBytes) {
  // Example with maxBytes 3 and bytes 61 C1 C2 D1 D2: i goes 0→1→3, the next pair would end at 5 >
  // 3, so three bytes are kept.
  if (gbk.size() <= maxBytes) return gbk;
  size_t i = 0;
  while (i < gbk.size()) {
    const auto b = static_cast<uint8_t>(gbk[i]);
    // A lead byte in the last position counts as one byte, so a lone trailing lead byte still
    // moves the scan on.
    const size_t len = (b >= 0x81 && b <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  gbk.resize(i);
  return gbk;
}

// Writes a length-prefixed GBK string into a field of 1 + maxBytes bytes.
void PutShortString(uint8_t* p, std::string_view utf8, size_t maxBytes) {
  // The length byte holds the converted byte count, not the UTF-8 count. CutGbk keeps it at most
  // maxBytes, so with the callers' limits of 15 and 100 the copy stays inside the 1 + maxBytes
  // field.
  const std::string gbk = CutGbk(platform::Utf8ToAnsi(utf8), maxBytes);
  p[0] = static_cast<uint8_t>(gbk.size());
  std::memcpy(p + 1, gbk.data(), gbk.size());
}

// Reads a length-prefixed GBK string; a length beyond the field is clamped to the field.
std::string GetShortString(const uint8_t* p, size_t maxBytes) {
  // A 15-byte IP field whose length byte says 200 reads only 15 bytes, all within its own field.
  const size_t n = std::min<size_t>(p[0], maxBytes);
  return platform::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}

// The value is parsed into int64_t and range-checked, so "2147483648" throws instead of wrapping.
int32_t ParseInt32(const std::string& field) {
  const char* first = field.data();
  const char* last = field.data() + field.size();
  if (first != last && *first == '+') ++first;  // a leading plus is allowed, as for any integer text
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, 10);
  // An empty field, a lone "+", trailing characters such as "12x", or a value outside int32 all
  // throw.
  if (first == last || ec != std::errc() || end != last || (*first == '-' && first + 1 == last) ||
      value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    // Show at most a short head of a hostile field.
    const std::string shown = field.size() > 40 ? field.substr(0, 40) + "..." : field;
    throw ConvertError(Format("'%s' is not a valid integer value", shown.c_str()));
  }
  return static_cast<int32_t>(value);
}

// Bytes of 0x80 and above are not blank because the comparison is unsigned.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// The round trip leaves in the UTF-8 string exactly the text that would fit in the field.
std::string CutToAnsiLimit(std::string_view utf8, size_t maxBytes) {
  return platform::AnsiToUtf8(CutGbk(platform::Utf8ToAnsi(utf8), maxBytes));
}

std::array<uint8_t, RequestData::kSize> RequestData::ToBytes() const {
  // Zero-initialised, so bytes 109 to 111, after the 1 + 100 byte text field at offset 8, stay
  // zero.
  std::array<uint8_t, kSize> b{};
  PutInt32(&b[0], MacType);
  PutInt32(&b[4], MsgType);
  PutShortString(&b[kReqOffText], Text, kTextMax);
  return b;
}

bool ReplyData::FromBytes(std::span<const uint8_t> bytes) {
  // The size check comes before any assignment, so a short input leaves every member as it was.
  if (bytes.size() < kSize) return false;
  const uint8_t* p = bytes.data();
  MacType = GetInt32(p + kOffMacType);
  MsgType = GetInt32(p + kOffMsgType);
  TomcatIp = GetShortString(p + kOffIp, kIpMax);
  // The port is a 16-bit little-endian value at offset 24; bytes 26 and 27 are not read.
  TomcatPort = static_cast<uint16_t>(p[kOffPort] | p[kOffPort + 1] << 8);
  Exist = GetInt32(p + kOffExist);
  Url = GetShortString(p + kOffUrl, kUrlMax);
  Text = GetShortString(p + kOffText, kTextMax);
  return true;
}

std::array<uint8_t, ReplyData::kSize> ReplyData::ToBytes() const {
  std::array<uint8_t, kSize> b{};
  PutInt32(&b[kOffMacType], MacType);
  PutInt32(&b[kOffMsgType], MsgType);
  PutShortString(&b[kOffIp], TomcatIp, kIpMax);
  b[kOffPort] = static_cast<uint8_t>(TomcatPort);
  b[kOffPort + 1] = static_cast<uint8_t>(TomcatPort >> 8);
  PutInt32(&b[kOffExist], Exist);
  PutShortString(&b[kOffUrl], Url, kUrlMax);
  PutShortString(&b[kOffText], Text, kTextMax);
  return b;
}

std::string ReplyData::ToString() const {
  return Format("MacType:%d, MsgType:%d, TomcatIp:%s, TomcatPort:%d, Exist:%d, Url:%s, Text:%s",
                MacType, MsgType, LogSafe(TomcatIp).c_str(), static_cast<int>(TomcatPort), Exist,
                LogSafe(Url).c_str(), LogSafe(Text).c_str());
}

void ReplyData::SetTomcatIp(std::string_view text) { TomcatIp = CutToAnsiLimit(text, kIpMax); }
void ReplyData::SetUrl(std::string_view text) { Url = CutToAnsiLimit(text, kUrlMax); }
void ReplyData::SetText(std::string_view text) { Text = CutToAnsiLimit(text, kTextMax); }

// Example: `1, "a,b" ,x,` gives "1", "a,b", "x" and "". Likewise "a,,b" gives an empty middle
// field, and "a b" gives two fields because a blank ends a bare field.
std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> fields;
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  while (i < n) {
    std::string field;
    if (text[i] == '"') {
      // Quoted: up to the closing quote that is not doubled; an unclosed quote takes the rest.
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      const size_t start = i;
      while (i < n && static_cast<unsigned char>(text[i]) > ' ' && text[i] != ',') ++i;
      field.assign(text.substr(start, i - start));
    }
    fields.push_back(std::move(field));
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && text[i] == ',') {
      // Without this, "a," would give a single field, because the loop ends once i reaches n.
      if (i + 1 == n) fields.emplace_back();  // a trailing comma ends with an empty field
      do {
        ++i;
      } while (i < n && IsBlank(text[i]));
    }
  }
  return fields;
}

void ReplyData::FromString(std::string_view S) {
  const std::vector<std::string> f = SplitCommaText(S);
  // Fields are checked one at a time as they are needed, so a record with five fields is filled up
  // to Exist before the throw.
  auto field = [&](size_t index) -> const std::string& {
    if (index >= f.size()) {
      throw ConvertError(Format("answer has %zu fields, 7 expected", f.size()));
    }
    return f[index];
  };
  MacType = ParseInt32(field(0));
  MsgType = ParseInt32(field(1));
  SetTomcatIp(field(2));
  TomcatPort = static_cast<uint16_t>(ParseInt32(field(3)));
  Exist = ParseInt32(field(4));
  SetUrl(field(5));
  SetText(field(6));
}

}  // namespace zent
