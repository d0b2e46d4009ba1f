// Words of every language: the word splitting that an index chooses with
// its "Unicode words" setting instead of the byte classes. Letters and
// digits of every script are word characters (ICU's word breaking finds the
// words); each word is case-folded and counted both as written and, when it
// carries accents, without them, so that "systeme" finds "système". Scripts
// written without spaces between words (Chinese, Japanese, Thai, ...) are
// counted as overlapping pairs of characters, so that a word of any length
// is found through its pairs. A word counts when it has 2 to 39 characters.
//
// The indexer hands this only the runs of text that hold non-ASCII bytes;
// plain ASCII runs keep the byte tokenizer, so their words are the same with
// the setting on and off.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/Maps.h"
#include "util/Status.h"

namespace unicodewords {

inline constexpr int kMaxChars = 39;  // a word of 40 or more characters is dropped

// The partition letter of a word whose first byte is not ASCII: the folded
// ASCII form of its first letter ("é" and "É" give 'e'), or '0' when it has
// none ("п", "パ").
char AsciiInitial(std::string_view word);

// The number of characters (code points) of UTF-8 text.
size_t CharCount(std::string_view utf8);

// Case-folds UTF-8 text with compatibility forms (ligatures, full-width
// letters) replaced; '*' and '?' and ASCII punctuation are kept.
std::string Fold(std::string_view utf8);

// Fold, then without the accents of Latin, Greek and Cyrillic letters: the
// form in which phrases are compared with a file's text, so that a phrase
// matches wherever its words were found.
std::string FoldWithoutAccents(std::string_view utf8);

// Whether the last character of UTF-8 text belongs to a script written
// without spaces, where the end of a word shows in no blank.
bool EndsUnspaced(std::string_view utf8);

// Whether ICU, which all of this needs, is loaded (it is at first use); a
// failure says how to get it. Without it text is neither split nor folded.
util::Status LoadStatus();

}  // namespace unicodewords

// One per tokenizer or search engine: holds ICU's word breaker and scratch
// buffers. Not thread-safe.
class CUnicodeWords {
 public:
  CUnicodeWords();
  ~CUnicodeWords();
  CUnicodeWords(const CUnicodeWords&) = delete;
  CUnicodeWords& operator=(const CUnicodeWords&) = delete;

  // Adds `weight` to each word of `text` (UTF-8; invalid bytes separate
  // words) in `words`: the folded word, its form without accents when that
  // differs, and, for a word holding periods, each part between them.
  void Count(std::string_view text, int weight, CMapStrToInt& words);

  // The words a search for `text` looks up: each folded word as written
  // (accents kept, since the index holds the unaccented form as well), and
  // the pairs of a run written without spaces.
  std::vector<std::string> SearchWords(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
