// Status line, extension filter entries and diagnostics line breaks.
#include "search/SearchStatus.h"

#include <algorithm>

#include "search/SearchEngine.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/SortableStringArray.h"

std::string FormatSearchStatus(const SearchStatusInput& in) {
  const char* prefix = in.status == kSearchCanceled ? "Search canceled after "
                       : in.status == kSearchFailed ? "Search failed after "
                                               : "";
  std::string count;
  // With a row limit set (not negative) and more rows loaded than it allows, the count shows both
  // numbers; for example, rowLimit 5000 and rowsLoaded 7200 give "5,000 returned / 7,200 found".
  // Otherwise it shows the rows in the list.
  if (in.rowLimit >= 0 && in.rowLimit < in.rowsLoaded) {
    count = StrFormat("%s returned / %s found", CFormatNumeric::Format_i(in.rowLimit).c_str(),
                      CFormatNumeric::Format_i(in.rowsLoaded).c_str());
  } else {
    count = CFormatNumeric::Format_i(in.rowsInList);
  }
  const std::string perSecond = in.filesPerSecond.empty() ? "N/A" : in.filesPerSecond;
  // The noun is "File" only when rowsInList is exactly 1, also when the count shows the
  // returned/found pair.
  return StrFormat("%s%s %s  (%s %s %s in %s seconds, at %s files per second)", prefix, count.c_str(),
                   in.rowsInList == 1 ? "File" : "Files", "Searched",
                   CFormatNumeric::Format_i(in.filesInIndex).c_str(), in.filesInIndex == 1 ? "file" : "files",
                   CFormatNumeric::Format_d(in.seconds, 3).c_str(), perSecond.c_str());
}

namespace {

// Pads the label with blanks up to `width` so the counts line up; for example, "pdf" at width 13
// gets ten blanks, then the tab if asked for, then the separating blank.
std::string Entry(const std::string& label, size_t width, bool tab, int count) {
  std::string pad(width > label.size() ? width - label.size() : 0, ' ');
  if (tab) pad += '\t';
  return StrFormat("%s %s<%d file%s>", label.c_str(), pad.c_str(), count, count == 1 ? "" : "s");
}

}  // namespace

std::vector<std::string> BuildExtFilterEntries(const CMapStrToInt& counts, int rowsInList) {
  std::vector<std::string> out;
  if (rowsInList <= 0) return out;
  // The width starts at the length of "--All Items--" and grows to the longest extension, so every
  // entry pads to the same column.
  size_t width = std::char_traits<char>::length(kAllItemsEntry);
  for (auto [ext, n] : counts) width = std::max(width, ext.size());
  CSortableStringArray entries;
  for (auto [ext, n] : counts) entries.Add(Entry(ext, width, true, n));
  entries.SortNoCase();
  // The "All Items" entry is added after the sort and has no tab, so it stays first whatever the
  // extensions sort to.
  out.push_back(Entry(kAllItemsEntry, width, false, rowsInList));
  out.insert(out.end(), entries.begin(), entries.end());
  return out;
}

void BreakDiagnosticsLines(std::string& text) {
  size_t lineStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A line break already in the text restarts the count of characters.
    if (text[i] == '\n') {
      lineStart = i + 1;
      continue;
    }
    if ((text[i] == ' ' || text[i] == ',') && i > lineStart + 500) {
      // The break goes before the blank or comma, which then begins the new line; skipping past
      // the two inserted bytes keeps the loop from seeing the inserted '\n'.
      text.insert(i, "\r\n");
      i += 2;
      lineStart = i;
    }
  }
}
