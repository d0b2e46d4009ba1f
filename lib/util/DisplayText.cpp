// Display cleaning of outside text; see DisplayText.h.
#include "util/DisplayText.h"

#include "util/Format.h"

size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // The length of the sequence and the range its second byte must lie in;
  // the narrow ranges rule out overlong forms, surrogates and code points
  // beyond U+10FFFF.
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  uint32_t value = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    cp = kBadUtf8;
    return 1;
  }
  size_t len = 1;
  for (; len <= need; ++len) {
    if (pos + len >= text.size()) break;
    const unsigned char b = byte(pos + len);
    const bool ok = len == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) break;
    value = (value << 6) | (b & 0x3F);
  }
  if (len <= need) {
    cp = kBadUtf8;
    return len;
  }
  cp = value;
  return len;
}

namespace {

std::string Clean(std::string_view text, bool multiLine) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (cp == kBadUtf8) {
      for (size_t k = 0; k < len; ++k) StrAppendFormat(out, "\\x%02x", static_cast<unsigned char>(text[i + k]));
    } else if (multiLine && cp == '\n') {
      out += '\n';
    } else if (multiLine && cp == '\t') {
      out += '\t';
    } else if (multiLine && cp == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The CR of a CR LF line end: the LF makes the break.
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7F) {
      StrAppendFormat(out, "\\x%02x", cp);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      // C1 controls: some terminals act on them (U+009B starts a sequence).
      StrAppendFormat(out, "\\u%04x", cp);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string DisplayText(std::string_view text) { return Clean(text, false); }

std::string DisplayLines(std::string_view text) { return Clean(text, true); }
