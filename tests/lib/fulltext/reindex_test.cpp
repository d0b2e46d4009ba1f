// Indexing a changed file again: only the counts that differ are written.
#include "IndexerFixture.h"
#include "readers/FullTextTypes.h"

namespace indexertest {
namespace {

class ReindexFile : public IndexerTest {};

// Each case indexes `before`, then `after` as the same file, and counts the
// statements and pending rows the second pass makes.
TEST_P(ReindexFile, OnlyDifferencesAreWritten) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
    int updates, deletes, pending;
  };
  const Case cases[] = {
      {"same", "lion tiger tiger", "tiger lion tiger", 0, 0, 0},
      {"frequency", "lion tiger tiger", "lion tiger", 1, 0, 0},
      {"removed", "lion tiger puma", "lion tiger", 0, 1, 0},
      {"new word", "lion tiger", "lion tiger quagga", 0, 0, 1},
      {"all three", "lion lion tiger puma", "lion tiger quagga", 1, 1, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = StrFormat("cats%d.txt", ++n);
    Write(file, c.before);
    const int id = IndexNew(file, FTI_ASCII);
    const std::map<std::string, int> first = Counts(id);
    NewSqlLog();
    Write(file, c.after);
    Reindex(file, id, FTI_ASCII);
    const std::string log = NewSqlLog();
    EXPECT_EQ(Occurrences(log, "UPDATE FtsWordCount_"), c.updates) << log;
    EXPECT_EQ(Occurrences(log, "DELETE FROM FtsWordCount_"), c.deletes) << log;
    EXPECT_EQ(Occurrences(log, "INSERT INTO FtsWordCount_") + Occurrences(log, "spInsertWc"), 0) << log;
    EXPECT_EQ(indexer_.GetIo().GetSet().GetPendingRows(), c.pending);

    // Once written, the stored counts are those of the new text.
    indexer_.GetIo().ApplyAll(nullptr);
    std::map<std::string, int> expected = first;
    for (const char* w : {"lion", "tiger", "puma", "quagga"}) expected.erase(w);
    CMapStrToInt words(211);
    CString2 text{std::string(c.after)};
    indexer_.CountPhrase2(text, words);
    for (const auto& [w, count] : words) expected[w] = count;
    EXPECT_EQ(Counts(id), expected);
  }
}

TEST_P(ReindexFile, ChangedFileStillPendingIsNotStoredTwice) {
  // The walk may meet a file again (a second change) before the pending
  // rows of its first indexing were written.
  Write("twice.txt", "heron stork stork");
  const int id = IndexNew("twice.txt", FTI_ASCII, false, /*apply=*/false);
  ASSERT_GT(indexer_.GetIo().GetSet().GetPendingRows(), 0);
  Write("twice.txt", "heron crane");
  Reindex("twice.txt", id, FTI_ASCII);
  indexer_.GetIo().ApplyAll(nullptr);
  const std::map<std::string, int> words = Counts(id);
  EXPECT_EQ(words.at("heron"), 1);
  EXPECT_EQ(words.at("crane"), 1);
  EXPECT_EQ(words.count("stork"), 0u);
  EXPECT_EQ(NewSqlLog().find("SQL failed"), std::string::npos);
}

TEST_P(ReindexFile, ATypeNoLongerReadLosesItsTextWords) {
  Write("doc.txt", "okapi bongo");
  const int id = IndexNew("doc.txt", FTI_ASCII);
  ASSERT_EQ(Counts(id).count("okapi"), 1u);
  Reindex("doc.txt", id, FTI_NONE);
  indexer_.GetIo().ApplyAll(nullptr);
  const std::map<std::string, int> words = Counts(id);
  EXPECT_EQ(words.count("okapi"), 0u);
  EXPECT_EQ(words.at("doc"), 20);
}

TEST_P(ReindexFile, StoredCountsApplyOnlyToTheirOwnFile) {
  // Counts loaded for one file must not be reconciled against the next.
  Write("first.txt", "gecko iguana");
  Write("second.txt", "gecko");
  const int first = IndexNew("first.txt", FTI_ASCII);
  ASSERT_TRUE(indexer_.CacheWordsForFile(first));
  NewSqlLog();
  const int second = IndexNew("second.txt", FTI_ASCII);
  EXPECT_EQ(Occurrences(NewSqlLog(), "DELETE FROM FtsWordCount_"), 0);
  EXPECT_EQ(Counts(first).at("iguana"), 1);
  EXPECT_EQ(Counts(second).at("gecko"), 1);
}

LW_BOTH_ENGINES(ReindexFile);

}  // namespace
}  // namespace indexertest
