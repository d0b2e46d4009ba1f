// Unicode blanks turned into ASCII spaces.
#include "text/UnicodeBlanks.h"

namespace fulltext {
namespace {

// Length of the blank written at `i`, 0 when there is none.
size_t BlankAt(const std::string& t, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
  const size_t left = t.size() - i;
  const unsigned char c = b(i);
  // A no-break space (C2 A0) or U+0085 (C2 85) is two bytes; the check on `left` keeps `i + 1`
  // inside the string.
  if (c == 0xC2 && left >= 2) return (b(i + 1) == 0xA0 || b(i + 1) == 0x85) ? 2 : 0;
  if (left < 3) return 0;
  const unsigned char c1 = b(i + 1), c2 = b(i + 2);
  if (c == 0xE1) return c1 == 0x9A && c2 == 0x80 ? 3 : 0;
  // E2 80 80 to E2 80 8A are U+2000 to U+200A; A8, A9 and AF are U+2028, U+2029 and U+202F.
  if (c == 0xE2 && c1 == 0x80) return (c2 <= 0x8A && c2 >= 0x80) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF ? 3 : 0;
  if (c == 0xE2 && c1 == 0x81) return c2 == 0x9F ? 3 : 0;
  if (c == 0xE3) return c1 == 0x80 && c2 == 0x80 ? 3 : 0;
  return 0;
}

}  // namespace

void UnicodeBlanksToSpace(std::string& text) {
  // Writing in place works because `out` never passes `i`: each blank of 2 or 3 bytes becomes one
  // byte.
  size_t out = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // No byte below C2 starts a blank, so BlankAt is skipped for plain ASCII and continuation
    // bytes.
    const size_t n = c >= 0xC2 ? BlankAt(text, i) : 0;
    if (n > 0) {
      text[out++] = ' ';
      i += n;
    } else {
      text[out++] = text[i++];
    }
  }
  text.resize(out);
}

}  // namespace fulltext
