// Printable strings of binary files (reader kinds :binexe and :bindoc): runs
// of word characters longer than 7 bytes, taken block by block with the
// second-pass tokenizer. For display an executable's strings can be listed
// once each, sorted.
#pragma once

#include <cstdint>
#include <string>

#include "util/Status.h"

class CExeMgr {
 public:
  static constexpr size_t kBlockSize = 900000;
  // Runs of this many characters or fewer are dropped.
  static constexpr int kShortestDropped = 7;

  bool IsInstalled() const { return true; }

  // Reads the strings of the file at `path` into `text`. `state` and `note`
  // follow the partial-load rule: with state 0 or 1 the read stops after the
  // block in which the kept characters pass `limit` (state becomes 1, `note`
  // the partial-load text); with state 2 the whole file is read.
  // `progress` shows a progress window that can cancel the read; `sorted`
  // lists each distinct string once, sorted without regard to case, one a
  // line (carriage returns then separate strings). Fails when the file
  // cannot be read.
  util::Status OpenReadAll(const std::string& path, std::string& text, std::string& note, int& state,
                           bool progress, bool sorted, int64_t limit);
};
