// The escapes that keep stored names safe in each output format.
#include <cstdio>

#include "ui/SearchOutput.h"
#include "util/Format.h"

std::string TsvField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      // The backslash is escaped too, so an escaped tab "\t" cannot be confused with a name that
      // really holds a backslash and a 't'.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // This escapes the remaining control bytes and 0x7F, e.g. byte 0x01 becomes "\x01". Bytes
        // of 0x80 and above pass unchanged.
        if (b < 0x20 || b == 0x7F)
          StrAppendFormat(out, "\\x%02x", b);
        else
          out += c;
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    // Each bad sequence of len bytes is replaced by one U+FFFD, which keeps the output valid
    // UTF-8.
    if (cp == kBadUtf8) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\b') {
      out += "\\b";
    } else if (cp == '\f') {
      out += "\\f";
    } else if (cp < 0x20 || cp == 0x7F) {
      StrAppendFormat(out, "\\u%04x", cp);
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  out += '"';
  return out;
}
