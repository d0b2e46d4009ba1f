// CWordCleaner: trims and normalises one token in place so that a word from a
// file and the same word typed into the search box end up identical. Every
// operation works on a std::string whose size is the word's length; the
// strings are reused by the callers, so cleaning does not allocate.
#pragma once

#include <string>

class CMapStrToInt_StaticCache;

class CWordCleaner {
 public:
  CWordCleaner();

  // Trims ticks and commas from the front; ticks, commas, periods and at
  // signs from the back; then (with `fixTicks`) turns backticks and 0x92
  // into apostrophes. `changed` tells whether anything was removed or
  // replaced. Returns false when the word must be dropped: it was shortened
  // below 2 characters, or it is a noise word of `noise` (may be null).
  bool Clean2(bool& changed, std::string& word, const CMapStrToInt_StaticCache* noise,
              bool fixTicks) const;

  // One step of Clean2's trimming at the front or the back: removes at most
  // one character. True when nothing more is to be removed at that end or
  // the word has become shorter than 2.
  bool FrontIsClean(bool& changed, std::string& word) const;
  bool BackIsClean(bool& changed, std::string& word) const;

  // For search text: removes one trailing colon; false if it removed one.
  bool BackIsClean_UISearch(std::string& word) const;

  // Replaces every backtick and 0x92 by an apostrophe; true if there were any.
  bool FixTicks(std::string& word) const;

  // Period handling of a token holding periods. Leading periods go, except
  // one directly before a digit (".5"); trailing periods go. At the first
  // pair of periods the token splits: the part before the pair (2 to 39
  // characters) comes back in `prefix` as a word of its own, the rest stays
  // in `word`. False (and an empty prefix) when fewer than 2 characters
  // remain.
  bool TrimPeriods(std::string& word, std::string& prefix) const;
  bool TrimLeadPeriods(std::string& word) const;
  bool TrimTrailPeriods(std::string& word) const;

 private:
  // The two tick bytes that FixTicks replaces, backtick and 0x92.
  std::string ticks_;
};
