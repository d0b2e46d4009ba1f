// What a search run shows at its end: the status line, the extension filter
// entries, the order of the rows and the breaks of long diagnostics.
#include <gtest/gtest.h>

#include "resultlist/ListCtrlDb2.h"
#include "search/PhraseVerify.h"
#include "search/RankOrder.h"
#include "search/SearchEngine.h"
#include "search/SearchStatus.h"

namespace {

// These tests check the in-memory helpers that finish a search run. FormatSearchStatus turns a
// SearchStatusInput into the status line. BuildExtFilterEntries turns per-extension counts into
// padded filter entries, and CountExtensions refills such a count map from the result rows.
// ApplyResultOrder sorts an MListCtrlDb2's rows by relevance or by folder. BreakDiagnosticsLines
// wraps long diagnostic lines. No database is opened.
TEST(SearchStatusLine, CountsPrefixesAndSingulars) {
  struct Case {
    SearchStatusInput in;
    const char* expect;
  } cases[] = {
      {{kSearchCompleted, 12, 5000, 12, 1234567, 0.0504, "24,495,377"},
       "12 Files  (Searched 1,234,567 files in 0.050 seconds, at 24,495,377 files per second)"},
      {{kSearchCompleted, 1, 5000, 1, 1, 1234.5, ""},
       "1 File  (Searched 1 file in 1,234.500 seconds, at N/A files per second)"},
      {{kSearchFailed, 0, 5000, 0, 20, 0.001, "20,000"},
       "Search failed after 0 Files  (Searched 20 files in 0.001 seconds, at 20,000 files per second)"},
      {{kSearchCanceled, 3, 5000, 3, 20, 2, "10"},
       "Search canceled after 3 Files  (Searched 20 files in 2.000 seconds, at 10 files per second)"},
      {{kSearchCompleted, 1000, 1000, 1500, 20000, 1, "20,000"},
       "1,000 returned / 1,500 found Files  (Searched 20,000 files in 1.000 seconds, at 20,000 files per second)"},
  };
  // Seconds show three decimals (0.0504 gives 0.050). An empty rate string prints as N/A. The
  // "returned / found" form appears when found (1,500) differs from returned (1,000).
  for (const Case& c : cases) EXPECT_EQ(FormatSearchStatus(c.in), c.expect);
}

TEST(ExtensionFilter, EntriesArePaddedCountedAndSorted) {
  CMapStrToInt counts(1021);
  counts[".pdf"] = 3;
  counts[".TXT"] = 1;  // counts are kept in lower case; sorting ignores case anyway
  counts[""] = 2;
  counts[".a"] = 1;
  std::vector<std::string> entries = BuildExtFilterEntries(counts, 7);
  ASSERT_EQ(entries.size(), 5u);
  // W is the length of "--All Items--" (13).
  EXPECT_EQ(entries[0], "--All Items-- <7 files>");
  // The empty extension sorts first. Every entry is padded to the label width of 13 plus one blank
  // (14 characters) before its tab, so " " plus 13 blanks, ".a " plus 11 and ".pdf " plus 9 all
  // reach 14.
  EXPECT_EQ(entries[1], std::string(" ") + std::string(13, ' ') + "\t<2 files>");
  EXPECT_EQ(entries[2], ".a " + std::string(11, ' ') + "\t<1 file>");
  EXPECT_EQ(entries[3], ".pdf " + std::string(9, ' ') + "\t<3 files>");
  EXPECT_EQ(entries[4], ".TXT " + std::string(9, ' ') + "\t<1 file>");

  CMapStrToInt longExt(1021);
  longExt[".verylongextension"] = 1;
  entries = BuildExtFilterEntries(longExt, 1);
  ASSERT_EQ(entries.size(), 2u);
  // An 18-character extension widens the column to 19, so "--All Items-- " gets 5 more blanks and
  // the long entry needs no padding before its tab.
  EXPECT_EQ(entries[0], "--All Items-- " + std::string(5, ' ') + "<1 file>");
  EXPECT_EQ(entries[1], ".verylongextension \t<1 file>");
  // A total of zero files gives no entries, not even the All Items line.
  EXPECT_TRUE(BuildExtFilterEntries(longExt, 0).empty());
}

SearchResultRow Row(int fileId, const char* name, const char* folder = "") {
  SearchResultRow r;
  r.FileID = fileId;
  r.Name = name;
  r.Folder = folder;
  return r;
}

TEST(ResultOrder, RankedRowsByRelevanceElseByLocation) {
  MListCtrlDb2 list;
  list.Results().Append(Row(1, "a", "/z/"));
  list.Results().Append(Row(2, "b", "/m/"));
  list.Results().Append(Row(3, "c", "/a/"));
  CDoubleArray densities{1, 3, 2};
  // Densities 1, 3, 2 put FileID 2 first and FileID 3 second, and the selection moves to the top
  // row.
  list._Lookwise_NormalizeScore(3, 1, &densities, {1, 1, 1});
  EXPECT_EQ(ApplyResultOrder(list), roByRelevance);
  EXPECT_EQ(list.GetItemData(0)->FileID, 2);
  EXPECT_EQ(list.GetItemData(1)->FileID, 3);
  EXPECT_EQ(list.GetSelectedItem(), 0);

  // Same relevance everywhere: by folder.
  CDoubleArray same{1, 1, 1};
  list._Lookwise_NormalizeScore(1, 1, &same, {1, 1, 1});
  EXPECT_EQ(ApplyResultOrder(list), roByLocation);
  EXPECT_EQ(list.GetItemText(0, MListCtrlDb2::kColLocation), "/a/");
  EXPECT_EQ(list.GetItemText(2, MListCtrlDb2::kColLocation), "/z/");

  // Not ranked (a filtered load leaves the column empty): by folder.
  MListCtrlDb2 plain;
  plain.Results().Append(Row(1, "x", "/q/"));
  plain.Results().Append(Row(2, "y", "/b/"));
  // With no relevance scores, the rows sort by folder, so /b/ comes before /q/.
  EXPECT_EQ(ApplyResultOrder(plain), roByLocation);
  EXPECT_EQ(plain.GetItemData(0)->FileID, 2);

  MListCtrlDb2 empty;
  // An empty list gets no order and no selected row.
  EXPECT_EQ(ApplyResultOrder(empty), roNone);
  EXPECT_EQ(empty.GetSelectedItem(), -1);
}

TEST(ResultOrder, ExtensionsCountedFromTheResults) {
  CSearchResults results;
  for (const char* name : {"a.PDF", "b.pdf", "notes", "c.txt"}) results.Append(Row(1, name));
  CMapStrToInt counts(1021);
  counts["stale"] = 9;
  results.CountExtensions(counts);
  // "stale" is gone, so the map is cleared before counting. ".PDF" folds into ".pdf", and a name
  // without a dot counts under "".
  EXPECT_EQ(counts.GetCount(), 3);
  EXPECT_EQ(counts[".pdf"], 2);
  EXPECT_EQ(counts[""], 1);
  EXPECT_EQ(counts[".txt"], 1);
}

TEST(Diagnostics, LongLinesBreakAtTheNextBlankOrComma) {
  std::string text = std::string(501, 'a') + "b,c d" + std::string(600, 'e') + " f\r\nshort, line";
  BreakDiagnosticsLines(text);
  // Each break goes in before the first comma or blank after the long run, so that comma or blank
  // starts the new line. The short line after the existing CRLF stays whole.
  EXPECT_EQ(text, std::string(501, 'a') + "b\r\n,c d" + std::string(600, 'e') + "\r\n f\r\nshort, line");
}

}  // namespace
