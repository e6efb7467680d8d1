// A program version as numbers, for the decisions that must not be fooled by text: whether an
// update package is newer than what is installed. Only plain dotted decimals are versions
// ("7.0.1.2810", at most eight parts, each below 2^32, blanks around the whole allowed); a
// missing part counts as 0, so "7.1" and "7.1.0.0" are the same version. Anything else (an
// empty text, a sign, a letter, an empty part) is no version at all, so a caller can refuse it
// instead of guessing. CompareVer (common/Utils.h) keeps its own, more lenient rules for the
// web application's checks.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

class VersionNumber {
 public:
  // nullopt when `text` is no version by the rules above.
  static std::optional<VersionNumber> Parse(std::string_view text);

  // Every part, as dotted decimals without leading zeros ("7.1" stays "7.1").
  std::string Text() const;

  friend std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b);
  friend bool operator==(const VersionNumber& a, const VersionNumber& b) { return (a <=> b) == 0; }

 private:
  explicit VersionNumber(std::vector<uint32_t> parts) : parts_(std::move(parts)) {}
  std::vector<uint32_t> parts_;
};

}  // namespace zent
