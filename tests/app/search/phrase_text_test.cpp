// Phrase scans of plain text files: byte-order marks, block overlaps, NUL
// bytes, letter case, line-by-line reading of marked files and phrases
// found in the path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Utf16.h"
#include "common/ReaderFiles.h"
#include "search/PhraseTextSearch.h"

namespace {

using testtext::Utf16Be;
using testtext::Utf16Le;

bool Search(const std::string& path, const std::vector<std::string>& phrases) {
  int shortest = 1 << 30, longest = 0;
  for (const auto& p : phrases) {
    shortest = std::min(shortest, static_cast<int>(p.size()));
    longest = std::max(longest, static_cast<int>(p.size()));
  }
  CTextFileSearch reader;
  return reader.Open_SearchFile(shortest, longest, path, phrases);
}

TEST(PhraseTextSearch, FindsPhrasesByContent) {
  readertest::TempDir dir;
  const std::string filler(300, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> phrases;
    bool found;
  } cases[] = {
      {"plain", "the Annual Budget report", {"annual budget"}, true},
      {"missing", "the annual report", {"annual budget"}, false},
      {"every phrase needed", "annual budget here", {"annual budget", "final report"}, false},
      {"both phrases", "final report and annual budget", {"annual budget", "final report"}, true},
      {"across blocks", std::string(250, 'x') + " annual budget", {"annual budget"}, true},
      // The phrase straddles the first and the second boundary of the blocks read.
      {"across the first read", std::string(CTextFileSearch::kAsciiBlock - 6, 'x') + " annual budget",
       {"annual budget"}, true},
      {"across the second read", std::string(2 * CTextFileSearch::kAsciiBlock - 8, 'x') + " Annual Budget",
       {"annual budget"}, true},
      {"split word at the boundary", std::string(CTextFileSearch::kAsciiBlock - 6, 'x') + " annual budgeted",
       {"annual budget z"}, false},
      {"far into the file", filler + filler + filler + "annual budget", {"annual budget"}, true},
      {"NUL bytes dropped", std::string("an\0nual bud\0get", 16), {"annual budget"}, true},
      // Letters are lowered eight bytes at a time: every place in a word, the
      // bytes on either side of 'A'..'Z' and bytes above 0x7F stay as they are.
      {"capitals at every place", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"abcdefghijklmnopqrstuvwxyz"}, true},
      {"neighbours of the capitals", "x@[`{AZ 123456", {"@[`{az"}, true},
      {"neighbours not lowered", "x@[ 12345678", {"`{"}, false},
      {"capitals after high bytes", "\xC3\x9C" "BER ANNUAL BUDGET \x80\xFF", {"\xC3\x9C" "ber annual budget \x80\xFF"}, true},
      {"UTF-8 mark", "\xEF\xBB\xBFline one\r\nthe annual budget\r\n", {"annual budget"}, true},
      {"UTF-16LE mark", Utf16Le("first\r\nthe ANNUAL budget\r\n"), {"annual budget"}, true},
      {"UTF-16BE mark", Utf16Be("the annual budget"), {"annual budget"}, true},
      // Files with a mark are read by line: a phrase across a line end is not seen.
      {"marked file, phrase across lines", Utf16Le("the annual\r\nbudget"), {"annual budget"}, false},
      {"unmarked file, phrase across lines", "the annual\nbudget", {"annual\nbudget"}, true},
      {"empty file", "", {"annual budget"}, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = dir.Write("f" + std::to_string(i++) + ".txt", c.bytes);
    EXPECT_EQ(Search(path, c.phrases), c.found) << c.what;
  }
}

TEST(PhraseTextSearch, PhraseInThePathCountsAndFileIsNotNeeded) {
  readertest::TempDir dir;
  std::filesystem::create_directories(dir.Path("Annual Budget"));
  std::string path = dir.Write("Annual Budget/notes.txt", "nothing here");
  EXPECT_TRUE(Search(path, {"annual budget"}));
  EXPECT_FALSE(Search(path, {"annual budget", "final report"}));
  // Not even read: a path that holds every phrase needs no file.
  EXPECT_TRUE(Search(dir.Path("Annual Budget/gone.txt"), {"annual budget"}));
}

TEST(PhraseTextSearch, UnreadableFileIsNotAMatch) {
  readertest::TempDir dir;
  CTextFileSearch reader;
  util::StatusOr<bool> found = reader.SearchFile(3, 3, dir.Path("missing.txt"), {"abc"});
  EXPECT_FALSE(found.ok());
  EXPECT_FALSE(found.status().message().empty());
  EXPECT_FALSE(reader.Open_SearchFile(3, 3, dir.Path("missing.txt"), {"abc"}));
  std::filesystem::create_directories(dir.Path("folder.txt"));
  EXPECT_FALSE(reader.Open_SearchFile(3, 3, dir.Path("folder.txt"), {"abc"}));
}

TEST(PhraseTextSearch, LongLineOfAMarkedFileIsSearchedInPieces) {
  readertest::TempDir dir;
  // One line longer than a piece, the phrase across the cut.
  std::string line(CTextFileSearch::kMaxLinePiece - 4, 'x');
  line += " annual budget";
  std::string path = dir.Write("long.txt", "\xEF\xBB\xBF" + line);
  EXPECT_TRUE(Search(path, {"annual budget"}));
  EXPECT_FALSE(Search(path, {"annual budgets"}));
}

}  // namespace
