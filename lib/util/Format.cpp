// printf-style formatting into std::string.
#include "util/Format.h"

#include <cstdio>

std::string StrFormatV(const char* fmt, va_list args) {
  char small[256];
  va_list again;
  // The first vsnprintf uses up `args`, so a copy is kept for the second pass.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, fmt, args);
  if (n < 0) {
    va_end(again);
    return {};
  }
  // n leaves out the terminator, so any n below 256 fits in `small`.
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    return std::string(small, n);
  }
  std::string out(static_cast<size_t>(n), '\0');
  // Passing size + 1 lets vsnprintf write its terminator into the string's own closing null.
  std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

std::string StrFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = StrFormatV(fmt, args);
  va_end(args);
  return out;
}

void StrAppendFormat(std::string& out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  out += StrFormatV(fmt, args);
  va_end(args);
}
