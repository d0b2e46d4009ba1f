// The table, tab-separated and JSON writers of a result list.
#include "ui/SearchOutput.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "resultlist/SearchResults.h"
#include "util/Format.h"

namespace {

// The relevance behind a "Relevance" text: "87.50%" after ranking, "87.50"
// when stored values were shown again; none for an empty text.
std::optional<double> ParseRelevance(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // std::strtod stops at the first character that is not part of the number, so "87.50%" and
  // "87.50" both give 87.5. When it reads nothing, end stays at the start and the text has no
  // relevance.
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  return value;
}

// Characters of a display text (valid UTF-8 by construction); each counts
// as one column.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> chars;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    // len is the byte count of the character that starts at i. Each element is a view into `text`,
    // so the vector must not outlive the string it points into.
    const size_t len = DecodeUtf8(text, i, cp);
    chars.push_back(text.substr(i, len));
    i += len;
  }
  return chars;
}

// A cell: the display text cut in the middle to `maxWidth` columns.
struct Cell {
  std::string text;
  size_t width = 0;
};

Cell MakeCell(std::string_view raw, size_t maxWidth = 0) {
  const std::string shown = DisplayText(raw);
  // The views in chars point into `shown`, which stays alive until the cell's text has been copied
  // out of them.
  std::vector<std::string_view> chars = Characters(shown);
  Cell cell;
  // A maxWidth of 0 (the default) never cuts. Cutting needs more than 3 columns so that at least
  // one character remains beside the "...". Example: maxWidth 10 and 14 characters give keep 7,
  // head 4 and tail 3, so the cell is the first 4 characters, "..." and the last 3.
  if (maxWidth > 3 && chars.size() > maxWidth) {
    // Both ends of a name or folder tell the most: keep them, drop the middle.
    const size_t keep = maxWidth - 3;
    const size_t head = (keep + 1) / 2, tail = keep - head;
    for (size_t i = 0; i < head; ++i) cell.text.append(chars[i]);
    cell.text += "...";
    for (size_t i = chars.size() - tail; i < chars.size(); ++i) cell.text.append(chars[i]);
    // head + tail + 3 equals maxWidth, so the cut cell is exactly maxWidth columns wide.
    cell.width = maxWidth;
  } else {
    cell.text = shown;
    // The width counts characters, not bytes, so a name with multi-byte characters still pads to
    // the right column.
    cell.width = chars.size();
  }
  return cell;
}

void Pad(std::string& line, size_t n) { line.append(n, ' '); }

}  // namespace

std::string DescriptionLines(std::string_view text) {
  std::string out;
  size_t start = 0;
  // A text ending in '\n' stops here with start == size. A last line without '\n' is still
  // written, with a '\n' added.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Trimming CR makes CR LF lines come out clean. Lines of only spaces, tabs or CR find nothing
    // and are left out.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos) {
      const size_t last = line.find_last_not_of(" \t\r");
      out += DisplayText(line.substr(first, last - first + 1));
      out += '\n';
    }
    start = end + 1;
  }
  return out;
}

std::string SearchOutputRow::RelevanceText() const {
  // 87.5 becomes "87.50%", which ParseRelevance reads back as 87.5.
  return relevance ? StrFormat("%.2f%%", *relevance) : std::string();
}

bool ParseOutputFormat(std::string_view text, eOutputFormat& out) {
  // strcasecmp needs a NUL-terminated string, so the view is copied first. `out` is left untouched
  // when false is returned.
  const std::string t(text);
  if (strcasecmp(t.c_str(), "table") == 0) {
    out = eOutputFormat::kTable;
  } else if (strcasecmp(t.c_str(), "tsv") == 0) {
    out = eOutputFormat::kTsv;
  } else if (strcasecmp(t.c_str(), "json") == 0) {
    out = eOutputFormat::kJson;
  } else {
    return false;
  }
  return true;
}

std::vector<SearchOutputRow> RowsFromResults(const CSearchResults& results) {
  std::vector<SearchOutputRow> rows;
  rows.reserve(results.Rows().size());
  for (const SearchResultRow& r : results.Rows()) {
    SearchOutputRow row;
    row.name = r.Name;
    // An empty Relevance text leaves the row without relevance, which gives a blank table cell and
    // null in JSON.
    row.relevance = ParseRelevance(r.Relevance);
    row.location = r.Folder;
    row.sizeText = r.SizeText;
    row.modified = r.Modified;
    row.sizeKB = r.SizeKB;
    row.fileId = r.FileID;
    rows.push_back(std::move(row));
  }
  return rows;
}

void WriteTable(std::ostream& out, const std::vector<SearchOutputRow>& rows, const TableOptions& options) {
  if (rows.empty()) return;
  // Columns: optional "#", then the list's five; Relevance and Size (and
  // the number) stand on the right of their column.
  const bool numbered = options.numbered;
  std::vector<std::vector<Cell>> cells;
  // The "#" cell is built for every line, even when not numbered; emit skips it, so the column
  // indexes stay 0 to 5 throughout.
  cells.push_back({MakeCell("#"), MakeCell("Name"), MakeCell("Relevance"), MakeCell("Location"), MakeCell("Size"),
                   MakeCell("Modified")});
  for (size_t i = 0; i < rows.size(); ++i) {
    const SearchOutputRow& r = rows[i];
    // The number is firstNumber + i, so a page starting at row 41 shows "41", "42" and so on.
    cells.push_back({MakeCell(std::to_string(options.firstNumber + static_cast<int>(i))),
                     MakeCell(r.name, options.maxNameWidth), MakeCell(r.RelevanceText()),
                     MakeCell(r.location, options.maxLocationWidth), MakeCell(r.sizeText), MakeCell(r.modified)});
  }
  const bool rightAligned[] = {true, false, true, false, true, false};
  size_t widths[6] = {};
  for (const auto& line : cells)
    for (size_t c = 0; c < 6; ++c) widths[c] = std::max(widths[c], line[c].width);

  const auto emit = [&](const std::vector<Cell>& line) {
    std::string text;
    // Starting at column 1 leaves out the "#" column.
    for (size_t c = numbered ? 0 : 1; c < 6; ++c) {
      // Each column is at least as wide as its heading, so text is non-empty after the first
      // column, and every later column gets the two-space separator.
      if (!text.empty()) text += "  ";
      // This cannot underflow: widths[c] is the maximum over every line, the heading included.
      const size_t gap = widths[c] - line[c].width;
      if (rightAligned[c]) Pad(text, gap);
      text += line[c].text;
      if (!rightAligned[c]) Pad(text, gap);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << '\n';
  };
  emit(cells[0]);
  std::vector<Cell> rule;
  // The rule goes through the same emit path, so its dashes line up with the columns and drop the
  // "#" column the same way.
  for (size_t c = 0; c < 6; ++c) rule.push_back(Cell{std::string(widths[c], '-'), widths[c]});
  emit(rule);
  for (size_t i = 1; i < cells.size(); ++i) emit(cells[i]);
}

void WriteTsv(std::ostream& out, const std::vector<SearchOutputRow>& rows) {
  for (const SearchOutputRow& r : rows) {
    // No heading and no number column. TsvField escapes tabs and line breaks, so a name can never
    // add a field or a line.
    out << TsvField(r.name) << '\t' << TsvField(r.RelevanceText()) << '\t' << TsvField(r.location) << '\t'
        << TsvField(r.sizeText) << '\t' << TsvField(r.modified) << '\n';
  }
}

void WriteJson(std::ostream& out, const std::vector<SearchOutputRow>& rows) {
  // An empty list still writes a valid JSON array.
  if (rows.empty()) {
    out << "[]\n";
    return;
  }
  out << "[\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const SearchOutputRow& r = rows[i];
    // Relevance is a bare number with two decimals and no "%". sizeKB is the raw integer. "path"
    // is location + name.
    out << "  {\"name\": " << JsonString(r.name) << ", \"relevance\": "
        << (r.relevance ? StrFormat("%.2f", *r.relevance) : std::string("null"))
        << ", \"location\": " << JsonString(r.location) << ", \"size\": " << JsonString(r.sizeText)
        << ", \"sizeKB\": " << r.sizeKB << ", \"modified\": " << JsonString(r.modified)
        << ", \"path\": " << JsonString(r.FullPath()) << "}" << (i + 1 < rows.size() ? ",\n" : "\n");
  }
  out << "]\n";
}
