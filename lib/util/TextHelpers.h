// The small text operations every module needs: trimming blanks, ASCII
// lower case, replacing every occurrence. Only ASCII letters change case,
// so UTF-8 text keeps every other byte as it was.
#pragma once

#include <string>
#include <string_view>

namespace util {

// Blanks as most texts of the program count them; paths count only
// spaces and tabs.
inline constexpr const char* kBlanks = " \t\r\n";

// `text` without `blanks` at either end.
inline std::string Trim(std::string_view text, const char* blanks = kBlanks) {
  size_t b = text.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(blanks);
  return std::string(text.substr(b, e - b + 1));
}

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with its ASCII letters in lower case.
inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Every occurrence of `from` in `s` replaced by `to`, left to right; the
// replaced text is not searched again.
inline void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

}  // namespace util
