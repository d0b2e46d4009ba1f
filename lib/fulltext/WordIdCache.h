// The indexer's word -> WordID cache, bounded so that its memory does not
// grow with the index. A million files bring more than a million distinct
// words (numbers, names, codes), nearly all of them met once; keeping every
// one would cost more memory than the rest of a reindex together.
//
// Two generations: new entries go to the young one; a word found in the old
// one moves to the young one. When the young generation is full, the old one
// is dropped and the young one takes its place, so the words in use stay
// while words not met for a generation leave. A word that left is looked up
// in the database again: the answer is the same, only slower, and slower
// still as the word index grows past the database's page cache.
//
// The generation is sized by a memory budget rather than by a count picked
// for a small index: every file also brings words met only once (numbers,
// names), which pass through the young generation and push the words in
// use out of it, so the generation must hold the recurring vocabulary plus
// the one-off words of the files read between two meetings of a rare word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/Maps.h"

class WordIdCache {
 public:
  // What both generations may take together, and what one entry costs:
  // its node (a short word lives inside its string) and its bucket.
  static constexpr size_t kMemoryBudget = size_t{32} << 20;
  static constexpr size_t kBytesPerEntry = 52;

  // Entries of one generation when none is given: what the budget allows,
  // rounded down to whole blocks of the map's node pool (a block is
  // allocated whole, so a generation that ends early in one pays for all
  // of it). The cache holds at most twice as many.
  static int DefaultGeneration();

  WordIdCache() : WordIdCache(DefaultGeneration()) {}
  explicit WordIdCache(int generation);

  // The id of a word held, or false. A hit in the old generation moves the
  // word to the young one.
  bool Lookup(std::string_view word, int& id);
  // Adds or replaces a word's id.
  void Set(std::string_view word, int id);
  bool Contains(std::string_view word) const { return young_.Contains(word) || old_.Contains(word); }
  // Empties both generations (the index's words were replaced).
  void Clear();

  int Count() const { return young_.GetCount() + old_.GetCount(); }
  // Whether a word has ever been dropped: an id not held may then be in
  // the database.
  bool HasDropped() const { return dropped_; }

 private:
  void Add(std::string_view word, int id);

  int generation_;
  CMapStrToInt young_;
  CMapStrToInt old_;
  bool dropped_ = false;
};
