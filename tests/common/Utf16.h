// UTF-16 text files in either byte order, made from UTF-16 or ASCII text,
// for the tests of the readers and the phrase scan.
#pragma once

#include <string>

namespace testtext {

// The bytes of `text` in little- or big-endian order, after the byte-order
// mark unless `mark` is false.
inline std::string Utf16(const std::u16string& text, bool little, bool mark = true) {
  std::string out;
  if (mark) out += little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : text) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// Each byte of `ascii` as one UTF-16 unit, with the byte-order mark.
inline std::string Utf16FromBytes(const std::string& ascii, bool little) {
  std::u16string units;
  for (char c : ascii) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return Utf16(units, little);
}
inline std::string Utf16Le(const std::string& ascii) { return Utf16FromBytes(ascii, true); }
inline std::string Utf16Be(const std::string& ascii) { return Utf16FromBytes(ascii, false); }

}  // namespace testtext
