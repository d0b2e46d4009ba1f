// Turning text, file names and folder paths into counted words. This is what
// the indexer runs over every byte of every indexed file, and what the
// search side runs over the search text, so that both see the same words.
//
// Extracted text is tokenized in two passes. The first takes runs of
// letters, digits, ticks, periods and at signs, so "beta.build.final" and
// "ann@example.com" are counted whole; the runs that keep a period inside
// then go through a second pass that splits them at periods and at signs,
// so their parts are counted too. Words are counted lower-cased and
// uncleaned: the final cleaning (ticks, noise words) happens when the counts
// are written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/String2.h"
#include "text/WordCleaner.h"
#include "util/Maps.h"

namespace tokenize {

inline constexpr int kMaxWordLength = 39;   // a word of 40 or more is dropped
inline constexpr int kNameWeight = 20;      // each word of a file name
inline constexpr int kPathWeight = 3;       // each word of a folder path
inline constexpr int kTextWeight = 1;       // each word of the text

// The separators of names, paths and search text: blank ~ ! # $ % & ( ) = +
// { } [ ] | \ ; < > , / _ -, and (as in text) every byte above 0x7F but
// 0x92. Period, colon, apostrophe and at sign are not among them.
inline constexpr std::string_view kNameSeparators = " ~!#$%&()=+{}[]|\\;<>,/_-";
bool IsNameSeparator(char c);

// Calls fn(std::string_view token) for each token of `text` between name
// separators.
template <class Fn>
void ForEachNameToken(std::string_view text, Fn&& fn) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsNameSeparator(text[i])) ++i;
    const size_t start = i;
    while (i < n && !IsNameSeparator(text[i])) ++i;
    if (i > start) fn(text.substr(start, i - start));
  }
}

// The separators of names and paths when words of every language are on:
// the listed signs only, so a name's non-ASCII letters stay in its tokens.
inline bool IsAsciiNameSeparator(char c) {
  return !(c & 0x80) && c != 0 && kNameSeparators.find(c) != std::string_view::npos;
}

// Each UTF-8 right single quotation mark (E2 80 99) becomes the one byte
// 0x92 within the first `limit` bytes of `text`, so that "don’t" is read as
// "don't". Returns the new length of that range.
size_t NarrowApostrophes(std::string& text, size_t limit = std::string::npos);

// ASCII lower-casing in place.
void LowerAscii(std::string& text);

}  // namespace tokenize

// One per indexer (or search engine): holds the scratch buffers, so
// tokenizing allocates only what the word map needs for new words.
class CUnicodeWords;

class CTextTokenizer {
 public:
  CTextTokenizer();
  ~CTextTokenizer();

  // Words of every language (an index's "Unicode words" setting): runs of
  // text, names and paths that hold non-ASCII bytes are split by
  // CUnicodeWords; runs of ASCII keep the byte classes below, so their
  // words do not change.
  void SetUnicodeWords(bool on);
  bool UnicodeWords() const { return unicode_ != nullptr; }

  // Counts the words of extracted text into `words`, one per occurrence.
  // Scans the valid length of `text` (clamped to the text first), after
  // narrowing its right single quotation marks in place. The binary-file
  // kinds set `secondPassOnly`: their text is split at periods and at signs
  // straight away.
  void TokenizeText(CString2& text, CMapStrToInt& words, bool secondPassOnly = false);

  // The words of a file name, weight 20 each; also the extension (with its
  // period, as ".pdf") and the last token of the name without the extension.
  void TokenizeFileName(std::string_view name, std::string_view extension, CMapStrToInt& words);

  // The words of a folder path, weight 3 each.
  void TokenizePath(std::string_view path, CMapStrToInt& words);

  // The rule for one name or path token: tokens of 2 bytes or fewer are
  // ignored; the token is cleaned (ticks fixed, no noise set) and, if that
  // changed it, trimmed of white space; it counts with `weight` when 2 to 39
  // bytes remain. True when it was counted.
  bool QueueWord(std::string_view token, int weight, CMapStrToInt& words);

  const CWordCleaner& Cleaner() const { return cleaner_; }

 private:
  void FirstPass(const CString2& text, CMapStrToInt& words);
  void SecondPass(const CString2& text, CMapStrToInt& words);
  void TokenizeNameOrPath(std::string_view text, int weight, CMapStrToInt& words, std::string_view* last);
  void TokenizeBytes(CString2& text, CMapStrToInt& words, bool secondPassOnly);
  bool SplitOffUnicodeRuns(const CString2& text);

  CWordCleaner cleaner_;
  std::string word_;     // the token being trimmed
  std::string prefix_;   // the word split off before a pair of periods
  std::string lower_;    // a lower-cased name or path
  CString2 pass2_;       // tokens of the first pass that keep a period
  std::unique_ptr<CUnicodeWords> unicode_;  // set when words of every language are on
  CString2 ascii_;       // the text with its non-ASCII runs blanked
  std::string unicodeRuns_;  // those runs, a blank after each
};
