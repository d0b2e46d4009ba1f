// How a search result leaves the program on the terminal: a table for
// people, tab-separated lines or one JSON array for scripts. Names and
// folders are the bytes stored in the index, which may hold tabs, quotes,
// line breaks, escape sequences or bytes that are not UTF-8; each format
// keeps its own promise about them:
//   table  every control character and every byte that is not UTF-8 is
//          shown as a visible escape ("\n", "\x1b", "\xff"), so a name can
//          neither break the layout nor drive the terminal;
//   tsv    one line per row; backslash, tab, CR, LF and the other control
//          bytes are escaped ("\\", "\t", "\r", "\n", "\x01"), every other
//          byte is passed as stored, so a name can be turned back into the
//          exact bytes of the file's name;
//   json   always valid UTF-8 JSON: quotes, backslashes and control
//          characters are escaped, a byte sequence that is not UTF-8
//          becomes U+FFFD.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/DisplayText.h"

class CSearchResults;

// One row of the result list: its five columns and the numbers behind them.
struct SearchOutputRow {
  std::string name;
  std::optional<double> relevance;  // none when the rows were not ranked
  std::string location;             // the folder, ending in "/"
  std::string sizeText;             // "1,234 KB"
  int64_t sizeKB = 0;
  std::string modified;
  int fileId = -1;

  // "87.50%", or "" when the row has no relevance.
  std::string RelevanceText() const;
  std::string FullPath() const { return location + name; }
};

enum class eOutputFormat { kTable, kTsv, kJson };

// "table", "tsv" or "json" in any letter case.
bool ParseOutputFormat(std::string_view text, eOutputFormat& out);

// The rows of a search result in its current order.
std::vector<SearchOutputRow> RowsFromResults(const CSearchResults& results);

struct TableOptions {
  bool numbered = false;     // a first column "#" counting the rows from 1
  int firstNumber = 1;       // the number of the first row given
  size_t maxNameWidth = 48;  // longer texts are cut in the middle with "..."
  size_t maxLocationWidth = 64;
};

// Heading, a rule, then one line per row; Relevance and Size are aligned
// on the right. Nothing is written for no rows.
void WriteTable(std::ostream& out, const std::vector<SearchOutputRow>& rows, const TableOptions& options = {});
// Name, relevance, location, size and modified, as the list shows them.
void WriteTsv(std::ostream& out, const std::vector<SearchOutputRow>& rows);
// One array of objects with "name", "relevance" (number or null),
// "location", "size", "sizeKB", "modified" and "path".
void WriteJson(std::ostream& out, const std::vector<SearchOutputRow>& rows);

// The description box's text for the terminal: one line per CR LF line,
// trimmed, empty lines left out, each made safe to show.
std::string DescriptionLines(std::string_view text);

// --- The escapes of each format ------------------------------------------------
// DisplayText (util/DisplayText.h): a text made safe to show on a terminal.
// A text as one tab-separated field.
std::string TsvField(std::string_view text);
// A text as a JSON string, with its quotes.
std::string JsonString(std::string_view text);

