// CString2: a text with a counted valid length, and the tokenizers that walk
// it. A tokenizer call finds the next run of word characters from a scan
// position and hands it back as a view into the text: nothing is copied and
// nothing is allocated per token.
#pragma once

#include <string>
#include <string_view>

#include "text/CharClass.h"

// How the second-pass tokenizer treats the at sign (the other classes are
// governed by the flags of TokFast_Ex2).
enum EGRAM : int {
  EGRAM_FIRST_PASS = 0,      // TokFast
  EGRAM_SECOND_PASS = 1,     // the indexer's second pass
  EGRAM_AT_SEPARATES = 3,    // the at sign always separates
  EGRAM_BINARY_STRINGS = 4,  // runs of printable text in binary files
};

// Class of a single byte, as returned by _Span and _Span_Ex2.
enum eSVAL : int { SVAL_WORD = 0, SVAL_SEPARATOR = 1, SVAL_TERMINATOR = 2 };

class CString2 {
 public:
  CString2() = default;
  // The valid length starts as the whole text.
  explicit CString2(std::string text);

  const std::string& str() const { return text_; }
  std::string& str() { return text_; }
  const char* data() const { return text_.data(); }

  // Replaces the text; the valid length becomes its whole length.
  void Assign(std::string text);

  // The tokenizers scan only the first ValidLength() bytes. A length beyond
  // the text, or below 0, is clamped to the text when scanning.
  int ValidLength() const { return valid_; }
  void SetValidLength(int n) { valid_ = n; }
  // Clamps the valid length to the text's real length.
  void ClampValidLength();

  // The next run of first-pass word characters (letters, digits, ticks,
  // period, at sign) of at least 2 bytes, starting at `pos`. Shorter runs
  // are skipped. On return `pos` is one past the byte that ended the run,
  // `len` the run's length, `hasPeriod` whether it holds a period. At the end
  // of the text `pos` becomes -1, `len` 0, and the view is empty.
  std::string_view TokFast(bool& hasPeriod, int& pos, int& len) const;

  // The same walk with second-pass classes: letters, digits and ticks are
  // word characters; a carriage return is one when `crIsWord`; the at sign
  // separates when `egram` is EGRAM_AT_SEPARATES or `atSeparates`; the
  // period separates when `periodSeparates`. Runs shorter than `minLen` are
  // skipped.
  std::string_view TokFast_Ex2(bool& hasPeriod, int& pos, int& len, EGRAM egram, bool crIsWord,
                               bool atSeparates, bool periodSeparates, int minLen) const;

  // Span functions over [p, end): the number of separators, or of word
  // characters, before the first byte of the other class, the 0x00
  // terminator or `end`. SpanInc stores in `lastPeriod` (preset by the caller
  // to -1) the offset of the last period it passed.
  static int SpanExc(const char* p, const char* end);
  static int SpanInc(const char* p, const char* end, int& lastPeriod);
  static int SpanExc_Ex2(const char* p, const char* end, EGRAM egram, bool crIsWord, bool atSeparates,
                         bool periodSeparates);
  static int SpanInc_Ex2(const char* p, const char* end, int& lastPeriod, EGRAM egram, bool crIsWord,
                         bool atSeparates, bool periodSeparates);

  // The class of the one byte s[pos], with the same rules and the same
  // period recording (`lastPeriod` = pos for a period word character).
  static eSVAL _Span(std::string_view s, int pos, int& lastPeriod);
  static eSVAL _Span_Ex2(std::string_view s, int pos, int& lastPeriod, EGRAM egram, bool crIsWord,
                         bool atSeparates, bool periodSeparates);

  // True when s[pos] is a letter or a digit.
  static bool IsCleanupChar(std::string_view s, int pos) {
    return pos >= 0 && static_cast<size_t>(pos) < s.size() &&
           charclass::IsAlnum(static_cast<unsigned char>(s[pos]));
  }

  // The byte at `pos`, unchecked: for inner loops whose bounds are known.
  static char GetAtFast(std::string_view s, int pos) { return s.data()[pos]; }

  // The mask of word-character classes for the second-pass rules.
  static uint8_t WordMask_Ex2(EGRAM egram, bool crIsWord, bool atSeparates, bool periodSeparates);

 private:
  std::string_view Next(uint8_t wordMask, int minLen, bool& hasPeriod, int& pos, int& len) const;

  std::string text_;
  int valid_ = 0;
};
