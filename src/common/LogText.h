// Untrusted text on its way into a log line: what a page, the network or a server wrote is
// shown as one bounded piece of the line, so it can neither start a line of its own (a forged
// entry) nor flood the file. Every log site that carries such text passes it through LogSafe;
// the site's own wording stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zent {

// Bytes of escaped text a log line carries of one untrusted item.
inline constexpr std::size_t kLogTextCap = 512;

// `text` as a log line may carry it. Well-formed UTF-8 stays as it is (Chinese text among it);
// a backslash becomes "\\", CR, LF and tab "\r", "\n", "\t"; every other control character
// (C0, DEL, C1), the line and paragraph separators, the direction overrides and each byte that
// starts no well-formed sequence become "\xNN" per byte. The result keeps at most `cap` bytes
// of escaped text, never splitting a character or an escape; when the text goes on beyond
// that, "…(+N bytes)" follows, N the bytes of `text` left out.
std::string LogSafe(std::string_view text, std::size_t cap = kLogTextCap);

}  // namespace zent
