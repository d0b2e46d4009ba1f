// Telling text files from binary ones by their first bytes.
#include "readers/TextSniff.h"

#include "readers/InputFile.h"

namespace fulltext {

bool IsValidUtf8(std::string_view data, bool cutEnd) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const size_t n = data.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned int cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) {
      // Cut by the end of the block: the bytes present must still fit.
      if (!cutEnd) return false;
      for (size_t k = i + 1; k < n; ++k)
        if ((p[k] & 0xC0) != 0x80) return false;
      return true;
    }
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

bool LooksLikeText(std::string_view head, bool cutEnd) {
  if (head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'))) {
    // UTF-16 with its mark: every other byte of ASCII text is 0, so only an
    // odd length (past the mark) or a 16-bit NUL character makes it binary.
    size_t units = (head.size() - 2) / 2;
    if (!cutEnd && (head.size() % 2) != 0) return false;
    for (size_t u = 0; u < units; ++u) {
      const char a = head[2 + 2 * u], b = head[3 + 2 * u];
      if (a == 0 && b == 0) return false;
    }
    return true;
  }
  if (head.find('\0') != std::string_view::npos) return false;
  if (!IsValidUtf8(head, cutEnd)) return false;
  return true;
}

bool FileLooksLikeText(const std::string& path) {
  InputFile file;
  if (!file.Open(path).ok()) return false;
  std::string head(kSniffBytes, '\0');
  const util::StatusOr<size_t> got = file.ReadFull(head.data(), head.size());
  if (!got.ok()) return false;
  head.resize(*got);
  return LooksLikeText(head, file.Size() > static_cast<int64_t>(*got));
}

}  // namespace fulltext
