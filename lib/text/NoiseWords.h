// The noise words: common English words that are counted while a file is
// tokenized but never written to the index nor searched for. The list is
// fixed in the program; a quick test on the first letter and the length
// (PossibleMatch) rejects almost every word before it is hashed.
#pragma once

#include <array>
#include <string_view>

#include "util/Maps.h"

// The fixed list, all lower case, 2 to 7 letters.
extern const std::array<std::string_view, 116> kNoiseWords;

namespace noise_detail {

// One more than the longest noise word of each first letter, 0 for a first
// byte that starts none.
constexpr std::array<unsigned char, 256> MakeBounds() {
  std::array<unsigned char, 256> b{};
  for (char c : std::string_view("abht")) b[static_cast<unsigned char>(c)] = 8;
  b['s'] = 7;
  for (char c : std::string_view("cmnouw")) b[static_cast<unsigned char>(c)] = 6;
  for (char c : std::string_view("defijlvy")) b[static_cast<unsigned char>(c)] = 5;
  b['g'] = 4;
  b['r'] = 3;
  return b;
}

}  // namespace noise_detail

class CMapStrToInt_StaticCache : public CMapStrToInt {
 public:
  // A prime well above the 116 words keeps the chains short.
  CMapStrToInt_StaticCache() : CMapStrToInt(977) {}

  // True when a word of this first byte and length can be a noise word.
  static bool PossibleMatch(unsigned char first, int length) { return length < kBound[first]; }

  // Puts the noise words into the set, each with the value 1. Only the
  // first call fills it; false when it was already filled.
  bool LoadNoiseWords();

  bool IsNoiseWord(std::string_view word) const {
    return !word.empty() && PossibleMatch(static_cast<unsigned char>(word[0]), static_cast<int>(word.size())) &&
           Contains(word);
  }

 private:
  static constexpr std::array<unsigned char, 256> kBound = noise_detail::MakeBounds();

  bool loaded_ = false;
};
