/*
 * Turns dotted decimal text into a list of 32-bit parts, prints it back, and orders two versions.
 * Parse trims blanks, splits at ".", and rejects any part that is empty, non-digit, too large, or
 * a ninth part.
 */
#include "common/VersionNumber.h"

#include <algorithm>
#include <charconv>

namespace zent {
namespace {

constexpr size_t kMaxParts = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<VersionNumber> VersionNumber::Parse(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::vector<uint32_t> parts;
  for (size_t at = 0;;) {
    // A missing "." gives npos, which becomes text.size(), so the last part runs to the end.
    const size_t dot = std::min(text.find('.', at), text.size());
    const std::string_view part = text.substr(at, dot - at);
    // from_chars alone would take a sign or stop early; every character must be a digit.
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // "4294967296" does not fit uint32_t and gives result_out_of_range.
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    if (parts.size() == kMaxParts) return std::nullopt;
    parts.push_back(value);
    if (dot == text.size()) break;
    at = dot + 1;
  }
  return VersionNumber(std::move(parts));
}

std::string VersionNumber::Text() const {
  std::string out;
  // Leading zeros are already gone, so "07.01" prints "7.1".
  for (uint32_t part : parts_) out += (out.empty() ? "" : ".") + std::to_string(part);
  return out;
}

std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b) {
  const size_t n = std::max(a.parts_.size(), b.parts_.size());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = i < a.parts_.size() ? a.parts_[i] : 0;
    const uint32_t y = i < b.parts_.size() ? b.parts_[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

}  // namespace zent
