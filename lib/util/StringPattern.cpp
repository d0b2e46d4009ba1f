// "*" and "?" matching without recursion: a mismatch after a "*" retries
// with that star taking one more character, which bounds the work by the
// product of the two lengths.
#include "util/StringPattern.h"

#include <cstddef>

namespace {

// Bytes of the UTF-8 character that starts at `pos`; a stray or cut-off
// sequence counts one byte per character.
size_t CharLength(std::string_view text, size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  size_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  size_t len = 1;
  while (len < want && pos + len < text.size() &&
         (static_cast<unsigned char>(text[pos + len]) & 0xC0) == 0x80) {
    ++len;
  }
  return len;
}

}  // namespace

bool CStringPattern::StringMatchesPattern(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t starP = std::string_view::npos;  // pattern position after the last "*"
  size_t starT = 0;                        // where that star's run ends for now
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      t += CharLength(text, t);
      ++p;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++t;
      ++p;
    } else if (starP != std::string_view::npos) {
      starT += CharLength(text, starT);
      t = starT;
      p = starP;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool CStringPattern::HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}
