// The one byte classification behind all word splitting. Every tokenizer
// decides "word character or separator" with a single table lookup and a
// mask test, so the inner loops stay branch-light and never allocate.
#pragma once

#include <array>
#include <cstdint>

namespace charclass {

// Bits of the class of one byte. A byte has at most one of them; a byte with
// none is a separator.
enum : uint8_t {
  kAlnum = 0x01,   // 0-9, A-Z, a-z
  kTick = 0x02,    // apostrophe, backtick and 0x92 (the right single quote)
  kPeriod = 0x04,  // .
  kAt = 0x08,      // @
  kCR = 0x10,      // carriage return
  kTerm = 0x20,    // the 0x00 terminator
};

// Word characters of the first tokenizing pass.
inline constexpr uint8_t kFirstPassWord = kAlnum | kTick | kPeriod | kAt;

// Byte 0x92 is the right single quotation mark; byte 0x60 is the backtick.
inline constexpr unsigned char kTick92 = 0x92;
inline constexpr unsigned char kBacktick = 0x60;

constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = kAlnum;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kAlnum;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kAlnum;
  t['\''] = kTick;
  t[kBacktick] = kTick;
  t[kTick92] = kTick;
  t['.'] = kPeriod;
  t['@'] = kAt;
  t['\r'] = kCR;
  t[0] = kTerm;
  return t;
}

inline constexpr std::array<uint8_t, 256> kTable = MakeTable();

inline uint8_t Of(unsigned char c) { return kTable[c]; }
inline bool IsAlnum(unsigned char c) { return kTable[c] & kAlnum; }
inline bool IsTick(unsigned char c) { return kTable[c] & kTick; }

constexpr std::array<char, 256> MakeLowerTable() {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return t;
}

// Lower-casing is ASCII only: bytes above 0x7F are parts of UTF-8
// characters and are kept as they are.
inline constexpr std::array<char, 256> kLower = MakeLowerTable();

inline char ToLower(char c) { return kLower[static_cast<unsigned char>(c)]; }

}  // namespace charclass
