// What a folder walk is asked to do and what it reports: the result of every
// walk step, the query (expected count, name pattern, whether rows of
// vanished files are deleted), the walk's settings and its counters. Also the
// size rule of the Uri row (SizeBytes, SizeKB).
#pragma once

#include <cstdint>
#include <string>

#include "util/Maps.h"

// The result of every walk step.
enum FfeResult : int {
  ffeDone = 1,      // the folder (or file) was handled and held at least one entry
  ffeNone = 2,      // nothing there: skipped by the rules, not found, or empty
  ffeCanceled = 3,  // the user canceled; the walk unwinds at once
  ffeFailed = 4,    // a failure that ends the walk (no entry data or no database)
};

struct CFileFind_Query {
  int expected = -1;            // files expected, -1 unknown (the walk then only counts)
  std::string pattern = "*.*";  // names of the files to take; "*.*" and "*" take all
  bool deleteStale = false;     // delete rows of vanished files, sort subfolders
};

struct CFileFind_Settings {
  int indexMode = 1;            // 0: list "%lld>%s" (size>path) lines instead of indexing
  bool showProgress = false;    // the cancel check also shows the walk's progress
  bool applyPathRules = true;   // ask the path rules at every folder
  CMapStrToInt omittedExts{137};  // lower-case extension -> ExtID of types left out
};

struct CFileFind_Results {
  int64_t filesSeen = 0;
  int64_t foldersSeen = 0;
  int64_t entriesProcessed = 0;
  // Rows added, deleted and changed. A walk does not reset them, so that the
  // purge before a reindex, the walk and the cleaning after it add up; the
  // caller resets them when a run begins (ResetCounters).
  int added = 0;
  int deleted = 0;
  int changed = 0;
  std::string status;  // shown at the end of a run
  int64_t elapsedMs = 0;
  double elapsedSec = 0;

  // The walk's own counters, reset by every walk.
  void ResetWalk() {
    filesSeen = foldersSeen = entriesProcessed = 0;
    status.clear();
    elapsedMs = 0;
    elapsedSec = 0;
  }
  void ResetCounters() { added = deleted = changed = 0; }
  bool AnyChange() const { return added > 0 || deleted > 0 || changed > 0; }
};

// Sizes as the Uri row keeps them. SizeKB is the size / 1024 rounded down,
// except that 2 to 1023 bytes count 1 KB (0 and 1 byte count 0). A value the
// int column cannot hold (above 2,100,000,000) is stored as -1.
constexpr int64_t kMaxStoredSize = 2100000000;

inline int StoredSizeBytes(uint64_t bytes) {
  return bytes > static_cast<uint64_t>(kMaxStoredSize) ? -1 : static_cast<int>(bytes);
}

inline int StoredSizeKB(uint64_t bytes) {
  uint64_t kb = bytes / 1024;
  if (kb == 0 && bytes >= 2) kb = 1;
  return kb > static_cast<uint64_t>(kMaxStoredSize) ? -1 : static_cast<int>(kb);
}
