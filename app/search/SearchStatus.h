// What a search run shows when it is over: the status line ("12 Files
// (Searched 1,234 files in 0.050 seconds, ...)"), the entries of the
// extension filter ("--All Items--" and one per extension with its count)
// and the line breaks of a long diagnostics text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/Maps.h"

struct SearchStatusInput {
  // The run's result (kSearchCompleted, kSearchCanceled or kSearchFailed
  // of search/SearchEngine.h).
  int status = 1;
  int rowsInList = 0;
  int rowLimit = -1;      // the list's row limit
  int rowsLoaded = 0;     // rows the list loaded
  int64_t filesInIndex = 0;
  double seconds = 0;
  std::string filesPerSecond;  // formatted; "" shows "N/A"
};

// "%s%s %s  (%s %s %s in %s seconds, at %s files per second)": prefix,
// count, "Files"/"File", "Searched", files in the index, "files"/"file",
// seconds with three decimals, files per second. All numbers with
// thousands separators.
std::string FormatSearchStatus(const SearchStatusInput& in);

constexpr const char* kAllItemsEntry = "--All Items--";

// The entries of the extension filter: "--All Items--" with the rows of the
// list, then one entry per extension of `counts`, sorted without regard to
// case. Empty when the list has no rows. The first entry is the one to
// select.
std::vector<std::string> BuildExtFilterEntries(const CMapStrToInt& counts, int rowsInList);

// Inserts "\r\n" before the first blank or comma that comes more than 500
// characters after the last line break, throughout `text`.
void BreakDiagnosticsLines(std::string& text);
