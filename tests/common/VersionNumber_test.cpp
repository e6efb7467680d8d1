// Versions as numbers: what reads as a version, and their order.
#include "common/VersionNumber.h"

#include <gtest/gtest.h>

namespace zent {
namespace {

// The table pins the parse rules. Outer whitespace is trimmed, and each part loses its leading
// zeros, so "007.01" reads back as "7.1". Up to eight parts are allowed, each fitting in 32 bits:
// 4294967295 passes, 4294967296 fails. A sign, an empty part, a hex prefix, an inner space or line
// break, or any non-digit rejects the whole text rather than a prefix of it.
TEST(VersionNumber, OnlyPlainDottedDecimalsAreVersions) {
  const struct {
    const char* text;
    const char* read;  // nullptr: no version
  } cases[] = {
      {"7.0.1.2810", "7.0.1.2810"},
      {" 7.1\t", "7.1"},
      {"007.01", "7.1"},
      {"4294967295.0", "4294967295.0"},
      {"1.2.3.4.5.6.7.8", "1.2.3.4.5.6.7.8"},
      {"", nullptr},
      {"   ", nullptr},
      {"1.2.3.4.5.6.7.8.9", nullptr},
      {"4294967296.0", nullptr},
      {"7.a.0.0", nullptr},
      {"7..1", nullptr},
      {"7.1.", nullptr},
      {".7", nullptr},
      {"+7.1", nullptr},
      {"-7.1", nullptr},
      {"7 .1", nullptr},
      {"7.1\n8.0", nullptr},
      {"0x7.1", nullptr},
      {"版本7", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = VersionNumber::Parse(c.text);
    // The verdict is asserted before the text is compared, so Text() is only checked for inputs
    // that parse; it shows the normalised form, not the input.
    ASSERT_EQ(v.has_value(), c.read != nullptr);
    if (v) {
      EXPECT_EQ(v->Text(), c.read);
    }
  }
}

TEST(VersionNumber, ComparesPartByPartAsNumbersWithMissingPartsZero) {
  const struct {
    const char* a;
    const char* b;
    int order;  // -1: a before b
  } cases[] = {
      {"7.0.0.2", "7.0.0.10", -1},  // numbers, not text
      {"7.0.1.0", "7.0.0.9", 1},
      {"7.1", "7.1.0.0", 0},
      {"7.1", "7.1.0.1", -1},  // a part beyond the shorter version still counts
      {"7.1.0.1", "7.1", 1},
      {"8", "7.99.99.99", 1},
      {"0.0.0.0", "0", 0},
      {"4294967295", "4294967294.9", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const auto a = VersionNumber::Parse(c.a), b = VersionNumber::Parse(c.b);
    ASSERT_TRUE(a && b);
    // All three operators are checked against one expected order, so <, == and > must agree for
    // every pair.
    EXPECT_EQ(*a < *b, c.order < 0);
    EXPECT_EQ(*a == *b, c.order == 0);
    EXPECT_EQ(*a > *b, c.order > 0);
  }
}

}  // namespace
}  // namespace zent
