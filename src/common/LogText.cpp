#include "common/LogText.h"

#include "platform/Text.h"

namespace zent {
namespace {

// Code points that must not reach a line as they are: they end or start a line for some
// reader, or reorder what a viewer shows of it.
bool NeedsEscape(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
}

// The escaped form of one character (or one stray byte) of the text.
void AppendEscaped(std::string& out, std::string_view piece, char32_t cp) {
  if (cp == platform::kInvalidUtf8 || NeedsEscape(cp)) {
    switch (cp) {
      case '\r': out += "\\r"; return;
      case '\n': out += "\\n"; return;
      case '\t': out += "\\t"; return;
      default: AppendHexBytes(out, piece); return;
    }
  }
  if (cp == '\\') {
    out += "\\\\";
    return;
  }
  out.append(piece);
}

}  // namespace

std::string LogSafe(std::string_view text, std::size_t cap) {
  std::string out;
  out.reserve(text.size() < cap ? text.size() : cap);
  std::string piece;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const char32_t cp = platform::NextCodePoint(text, pos);
    piece.clear();
    AppendEscaped(piece, text.substr(start, pos - start), cp);
    if (out.size() + piece.size() > cap) {
      out += "\xE2\x80\xA6(+" + std::to_string(text.size() - start) + " bytes)";
      return out;
    }
    out += piece;
  }
  return out;
}

}  // namespace zent
