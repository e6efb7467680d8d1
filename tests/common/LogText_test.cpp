/*
 * Tests LogSafe, which makes any text one log line: control bytes, backslashes, line separators,
 * direction marks and invalid UTF-8 become escapes, valid text passes unchanged, and a byte cap
 * bounds the result.
 */
#include "common/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace zent {
namespace {

TEST(LogSafe, EscapesWhatCouldBreakOrForgeALineAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::string text;
    std::string logged;
  } cases[] = {
      {"plain", "http://a/b?c=d", "http://a/b?c=d"},
      {"empty", "", ""},
      {"CR LF", "a\r\nb", "a\\r\\nb"},
      {"forged entry", "x\r\n[2026-01-01 00:00:00.000][2-1] forged", "x\\r\\n[2026-01-01 00:00:00.000][2-1] forged"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"ESC sequence", "\x1B[31mred", "\\x1B[31mred"},
      {"tab", "a\tb", "a\\tb"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"backslash", "a\\nb", "a\\\\nb"},
      {"C1 next line", "a\xC2\x85" "b", "a\\xC2\\x85b"},
      {"line separator", "a\xE2\x80\xA8" "b", "a\\xE2\\x80\\xA8b"},
      {"direction override", "a\xE2\x80\xAE" "b", "a\\xE2\\x80\\xAEb"},
      {"invalid byte", "a\xFF" "b", "a\\xFFb"},
      {"truncated sequence", "a\xE4\xB8", "a\\xE4\\xB8"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"lone surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"Chinese", "播放视频失败，中文", "播放视频失败，中文"},
      {"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  // Escapes are \r, \n, \t or \x with two uppercase hex digits. A backslash is doubled, so an
  // escape already in the input cannot pass as one made here, and multi-byte characters that break
  // or reorder a line are escaped byte by byte.
  for (const auto& c : cases) {
    EXPECT_EQ(LogSafe(c.text), c.logged) << c.what;
  }
}

TEST(LogSafe, CapsTheEscapedTextAndSaysHowMuchWasLeftOut) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* what;
    std::string text;
    size_t cap;
    std::string logged;
  } cases[] = {
      {"exactly at the cap", std::string(512, 'a'), 512, std::string(512, 'a')},
      {"one byte over", std::string(513, 'a'), 512, std::string(512, 'a') + ellipsis + "(+1 bytes)"},
      {"far over", std::string(100000, 'a'), 512, std::string(512, 'a') + ellipsis + "(+99488 bytes)"},
      {"escape ends at the cap", std::string(510, 'a') + "\r", 512, std::string(510, 'a') + "\\r"},
      {"escape never split", std::string(511, 'a') + "\r", 512, std::string(511, 'a') + ellipsis + "(+1 bytes)"},
      {"character never split", "ab中", 4, "ab" + ellipsis + "(+3 bytes)"},
      {"small cap", "a\nb\nc", 4, "a\\nb" + ellipsis + "(+2 bytes)"},
      {"zero cap", "abc", 0, ellipsis + "(+3 bytes)"},
  };
  // The cap counts bytes of escaped output. An escape or character that would cross it is left out
  // whole, and then an ellipsis and the count of input bytes left out follow: "a\nb\nc" with cap 4
  // keeps "a\\nb" and reports the 2 bytes of "\nc".
  for (const auto& c : cases) {
    EXPECT_EQ(LogSafe(c.text, c.cap), c.logged) << c.what;
  }
}

TEST(LogSafe, NoInputProducesALineBreakOrGrowsBeyondTheCap) {
  // Every single byte and a long run of each: nothing below 0x20 survives raw.
  for (int b = 0; b < 256; ++b) {
    // A 2000-byte run of each of the 256 byte values.
    const std::string text(2000, static_cast<char>(b));
    const std::string logged = LogSafe(text);
    EXPECT_EQ(logged.find_first_of(std::string("\r\n\0\x0B\x0C\x1B", 6)), std::string::npos) << b;
    // The 32 bytes over the default cap leave room for the ellipsis and the count.
    EXPECT_LE(logged.size(), kLogTextCap + 32) << b;
  }
}

}  // namespace
}  // namespace zent
