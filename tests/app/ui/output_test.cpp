// The result writers: names with tabs, quotes, line breaks, escape
// sequences and bytes that are not UTF-8 in each format.
#include <gtest/gtest.h>

#include <sstream>

#include "resultlist/ListCtrlDb2.h"
#include "ui/SearchOutput.h"

namespace {

// Callers name only what a test checks; location, size text and date get defaults, and sizeKB is
// always 1 until the caller changes it, as the JSON test does.
SearchOutputRow Row(std::string name, std::optional<double> relevance, std::string location = "/data/",
                    std::string size = "1 KB", std::string modified = "2024-05-01 10:00:00") {
  SearchOutputRow r;
  r.name = std::move(name);
  r.relevance = relevance;
  r.location = std::move(location);
  r.sizeText = std::move(size);
  r.sizeKB = 1;
  r.modified = std::move(modified);
  return r;
}

// getline drops the empty piece after a final newline, so "a\nb\n" gives two lines, and a line
// break a writer left unescaped shows up as an extra line that breaks the size checks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Utf8, DecodesWellFormedAndRejectsEachIllFormedKind) {
  // len is how many bytes DecodeUtf8 consumes from offset 0, and cp is the code point it reports,
  // with kBadUtf8 for each ill-formed start.
  struct Case {
    std::string bytes;
    size_t len;
    uint32_t cp;
  } cases[] = {
      {"A", 1, 'A'},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\x80", 1, kBadUtf8},          // overlong NUL
      {"\xC1\xBF", 1, kBadUtf8},          // overlong
      {"\xE0\x80\x80", 1, kBadUtf8},      // overlong three-byte form
      {"\xED\xA0\x80", 1, kBadUtf8},      // surrogate
      {"\xF4\x90\x80\x80", 1, kBadUtf8},  // beyond U+10FFFF
      {"\xF5\x80", 1, kBadUtf8},
      {"\x80", 1, kBadUtf8},              // lone continuation byte
      {"\xE2\x82" "A", 2, kBadUtf8},      // cut short: the well-formed start is one unit
      {"\xF0\x9F\x98", 3, kBadUtf8},      // cut short at the end of the text
  };
  for (const Case& c : cases) {
    // cp starts at 0, so a decoder that leaves it unset on failure does not meet the kBadUtf8
    // expectation.
    uint32_t cp = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, 0, cp), c.len) << testing::PrintToString(c.bytes);
    EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.bytes);
  }
}

TEST(Escapes, EachFormatHandlesAwkwardNames) {
  struct Case {
    std::string raw, json, tsv, display;
  } cases[] = {
      {"plain.txt", "\"plain.txt\"", "plain.txt", "plain.txt"},
      {"say \"hi\".txt", "\"say \\\"hi\\\".txt\"", "say \"hi\".txt", "say \"hi\".txt"},
      {"a\\b", "\"a\\\\b\"", "a\\\\b", "a\\b"},
      {"tab\there", "\"tab\\there\"", "tab\\there", "tab\\there"},
      {"two\nlines\r", "\"two\\nlines\\r\"", "two\\nlines\\r", "two\\nlines\\r"},
      {"bell\x07" "esc\x1b[2J", "\"bell\\u0007esc\\u001b[2J\"", "bell\\x07esc\\x1b[2J", "bell\\x07esc\\x1b[2J"},
      {"del\x7f", "\"del\\u007f\"", "del\\x7f", "del\\x7f"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\"", "caf\xC3\xA9", "caf\xC3\xA9"},
      // A C1 control in UTF-8 form is valid text, but terminals act on it.
      {"c1\xC2\x9B" "31m", "\"c1\xC2\x9B" "31m\"", "c1\xC2\x9B" "31m", "c1\\u009b31m"},
      // Bytes that are not UTF-8: replaced in JSON, kept in tsv, shown as hex.
      {"bad\xFF\xFE.txt", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD.txt\"", "bad\xFF\xFE.txt", "bad\\xff\\xfe.txt"},
      {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\"", "cut\xE2\x82", "cut\\xe2\\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonString(c.raw), c.json) << testing::PrintToString(c.raw);
    EXPECT_EQ(TsvField(c.raw), c.tsv) << testing::PrintToString(c.raw);
    EXPECT_EQ(DisplayText(c.raw), c.display) << testing::PrintToString(c.raw);
  }
}

TEST(Writers, TsvKeepsOneLineOfFiveFieldsPerRow) {
  std::ostringstream out;
  // The three rows cover a tab in a name, a line break in a name with a quote in a location, and a
  // row with no relevance.
  WriteTsv(out, {Row("tab\tname.txt", 100.0), Row("line\nbreak.txt", 12.5, "/quote\"d/"), Row("plain", std::nullopt)});
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u);
  // The tab comes out as backslash-t, so the line still splits on tabs into exactly five fields;
  // 100.0 prints as "100.00%".
  EXPECT_EQ(lines[0], "tab\\tname.txt\t100.00%\t/data/\t1 KB\t2024-05-01 10:00:00");
  EXPECT_EQ(lines[1], "line\\nbreak.txt\t12.50%\t/quote\"d/\t1 KB\t2024-05-01 10:00:00");
  // A missing relevance keeps its column as an empty field between two tabs.
  EXPECT_EQ(lines[2], "plain\t\t/data/\t1 KB\t2024-05-01 10:00:00");
}

TEST(Writers, JsonIsOneArrayOfRowObjects) {
  std::ostringstream none;
  // Even with no rows the output is a valid JSON array.
  WriteJson(none, {});
  EXPECT_EQ(none.str(), "[]\n");

  std::ostringstream out;
  SearchOutputRow big = Row("q\"\n\xFF.pdf", 87.5, "/d/", "1,234 KB");
  // Row fixes sizeKB at 1, so it is set afterwards; JSON prints it as a bare number beside the
  // size text.
  big.sizeKB = 1234;
  WriteJson(out, {big, Row("b", std::nullopt)});
  EXPECT_EQ(out.str(),
            "[\n"
            "  {\"name\": \"q\\\"\\n\xEF\xBF\xBD.pdf\", \"relevance\": 87.50, \"location\": \"/d/\", "
            "\"size\": \"1,234 KB\", \"sizeKB\": 1234, \"modified\": \"2024-05-01 10:00:00\", "
            "\"path\": \"/d/q\\\"\\n\xEF\xBF\xBD.pdf\"},\n"
            "  {\"name\": \"b\", \"relevance\": null, \"location\": \"/data/\", \"size\": \"1 KB\", \"sizeKB\": 1, "
            "\"modified\": \"2024-05-01 10:00:00\", \"path\": \"/data/b\"}\n"
            "]\n");
}

TEST(Writers, TableAlignsColumnsAndNeverBreaksALine) {
  std::ostringstream out;
  WriteTable(out, {Row("a.txt", 100.0, "/x/", "12 KB"), Row("new\nline.txt", 5.25, "/x/y/", "1,024 KB")});
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 4u);
  // Each column is as wide as its widest cell: Name is 13, the length of the escaped
  // "new\nline.txt", and Size is 8 from "1,024 KB"; Relevance and Size are right-aligned, so
  // "Size" gets four leading spaces.
  EXPECT_EQ(lines[0], "Name           Relevance  Location      Size  Modified");
  EXPECT_EQ(lines[1], "-------------  ---------  --------  --------  -------------------");
  EXPECT_EQ(lines[2], "a.txt            100.00%  /x/          12 KB  2024-05-01 10:00:00");
  EXPECT_EQ(lines[3], "new\\nline.txt      5.25%  /x/y/     1,024 KB  2024-05-01 10:00:00");

  std::ostringstream none;
  WriteTable(none, {});
  // With no rows not even the header is written.
  EXPECT_EQ(none.str(), "");
}

TEST(Writers, TableCutsLongTextsInTheMiddleByCharacters) {
  TableOptions options;
  options.numbered = true;
  options.firstNumber = 41;
  // The name "a.txt" would fit; here the name is 14 characters, over the 11-column limit.
  options.maxNameWidth = 11;
  // Ten two-byte characters then ".txt": cut without splitting a character.
  std::string name;
  for (int i = 0; i < 10; ++i) name += "\xC3\xA9";
  name += ".txt";
  std::ostringstream out;
  WriteTable(out, {Row(name, 1.0)}, options);
  const std::vector<std::string> lines = Lines(out.str());
  ASSERT_EQ(lines.size(), 3u);
  // Eleven columns: four characters, "...", the last four (".txt").
  EXPECT_EQ(lines[2].substr(0, 19), "41  \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9....txt");
}

TEST(Rows, TakeTheResultRowsAndReadTheRelevance) {
  CSearchResults results;
  // Every added row has the same FileID and SizeKB; only the texts differ between rows.
  auto add = [&](const char* name, const char* relevance, const char* folder, const char* size, const char* date) {
    SearchResultRow r;
    r.FileID = 7;
    r.SizeKB = 1234;
    r.Name = name;
    r.Relevance = relevance;
    r.Folder = folder;
    r.SizeText = size;
    r.Modified = date;
    results.Append(r);
  };
  add("a.txt", "87.50%", "/x/", "1,234 KB", "2024-01-01");
  // A relevance stored without a percent sign is read as a number and shown as "12.25%".
  add("b.txt", "12.25", "/y/", "1 KB", "2024-01-02");  // stored value shown again
  // An empty relevance becomes no value rather than zero.
  add("c.txt", "", "/z/", "1 KB", "2024-01-03");       // not ranked
  const std::vector<SearchOutputRow> rows = RowsFromResults(results);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].RelevanceText(), "87.50%");
  EXPECT_EQ(rows[0].sizeKB, 1234);
  // The full path is the folder followed directly by the name.
  EXPECT_EQ(rows[0].FullPath(), "/x/a.txt");
  EXPECT_EQ(rows[1].RelevanceText(), "12.25%");
  EXPECT_FALSE(rows[2].relevance.has_value());
}

TEST(Formats, NamesInAnyCase) {
  eOutputFormat f;
  ASSERT_TRUE(ParseOutputFormat("TSV", f));
  EXPECT_EQ(f, eOutputFormat::kTsv);
  ASSERT_TRUE(ParseOutputFormat("json", f));
  EXPECT_EQ(f, eOutputFormat::kJson);
  ASSERT_TRUE(ParseOutputFormat("Table", f));
  EXPECT_EQ(f, eOutputFormat::kTable);
  // Only table, tsv and json are accepted, in any letter case; "csv" and the empty string are
  // refused.
  EXPECT_FALSE(ParseOutputFormat("csv", f));
  EXPECT_FALSE(ParseOutputFormat("", f));
}

}  // namespace
