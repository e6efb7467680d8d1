/*
 * Printf-style formatting into a std::string: Format gathers its variadic arguments and hands them
 * to FormatV, which measures the output before writing it.
 */
#include "common/Format.h"

#include <cstdio>

namespace zent {

std::string FormatV(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  // The size passed is one more than the text so vsnprintf has room for its terminating NUL, which
  // lands in the slot the string keeps past its end.
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = FormatV(fmt, args);
  va_end(args);
  return out;
}

}  // namespace zent
