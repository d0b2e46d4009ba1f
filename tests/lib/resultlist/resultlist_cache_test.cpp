// The row cache on both engines: the first cached search reads Uri through
// the rewritten search statement, a search of files already cached reads
// nothing, and few missing rows are read by an IN list. The rewrite itself
// in both dialects.
#include <gtest/gtest.h>

#include "ResultFixture.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CacheTest : public ResultListTest {
 protected:
  void SetUp() override {
    ResultListTest::SetUp();
    if (HasFatalFailure()) return;
    AddPath(1, "/data/");
    log_.EnableSqlLog();
  }
};

TEST_P(CacheTest, FirstSearchRewritesTheStatementAndASecondReadsNoUri) {
  AddManyFiles(1, 20, 10);
  MListCtrlDb2 list;
  list.Set_RowLimit(5000);
  ASSERT_TRUE(Load(list, CachedSql(10), true).ok);
  EXPECT_EQ(list.GetItemCount(), 20);
  EXPECT_EQ(list.Get_CacheFillCount(), 1);
  EXPECT_EQ(list.GetCache().GetCount(), 20);
  std::string log = SqlLog();
  EXPECT_NE(log.find("MAdoDb::OpenRec() [SELECT  " + std::string(MListCtrlDb2::kCacheColumns) +
                     " FROM  FtsWordCount_b C0\r\n, URI U  WHERE C0.WordID=10 AND U.FileID=C0.FileID \r\nLIMIT 5000]"),
            std::string::npos)
      << log;
  EXPECT_NE(diag_.find(" Cache_Records=20, Cache_Durations:\r\n   >Detect="), std::string::npos) << diag_;
  EXPECT_NE(diag_.find("(nMissing=20, uiaFileIDs=0)"), std::string::npos) << diag_;

  // The same files again: everything comes from memory.
  std::vector<std::string> before;
  for (int r = 0; r < list.GetItemCount(); ++r) before.push_back(list.GetItemText(r, MListCtrlDb2::kColName));
  ASSERT_TRUE(Load(list, CachedSql(10), true).ok);
  EXPECT_EQ(list.Get_CacheFillCount(), 1);
  EXPECT_EQ(list.GetItemCount(), 20);
  EXPECT_EQ(Count(SqlLog(), "URI U"), 1u);
  EXPECT_EQ(list.GetItemText(RowOf(list, 7), MListCtrlDb2::kColName), "f7.txt");
  EXPECT_EQ(list.GetItemText(RowOf(list, 7), MListCtrlDb2::kColSize), "7 KB");
}

TEST_P(CacheTest, FillStatementDependsOnHowManyRowsAreMissing) {
  AddManyFiles(1, 20, 10);
  struct Case {
    int missing;
    const char* expect;
  } cases[] = {
      {1, "FROM URI U WHERE U.FILEID=1001]"},
      {3, "FROM URI U WHERE U.FILEID IN ("},
      {600, ", URI U  WHERE C0.WordID=21"},
  };
  int word = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    ++word;
    // The rows of files 1..20 are cached by a first search.
    MListCtrlDb2 list;
    list.Set_RowLimit(5000);
    ASSERT_TRUE(Load(list, CachedSql(10), true).ok);
    ASSERT_EQ(list.GetCache().GetCount(), 20);
    // The next word matches those files and `missing` new ones.
    ASSERT_TRUE(db_.Exec_NoRowCt("DELETE FROM FtsWordCount_b WHERE WordID<>10", Report::kLog));
    ASSERT_TRUE(db_.Exec_NoRowCt("DELETE FROM Uri WHERE FileID>1000", Report::kLog));
    ASSERT_TRUE(db_.Exec_NoRowCt(StrFormat("INSERT INTO FtsWordCount_b(WordID,FileID,UseCt) SELECT 21,FileID,1 "
                                           "FROM FtsWordCount_b WHERE WordID=10"),
                                 Report::kLog));
    AddManyFiles(1001, c.missing, 21);
    log_.Flush();
    size_t logStart = SqlLog().size();
    ASSERT_TRUE(Load(list, CachedSql(21), true).ok);
    EXPECT_EQ(list.GetItemCount(), 20 + c.missing);
    EXPECT_EQ(list.GetCache().GetCount(), 20 + c.missing);
    EXPECT_EQ(list.Get_CacheFillCount(), 2);
    std::string log = SqlLog().substr(logStart);
    const size_t at = log.find(c.expect);
    ASSERT_NE(at, std::string::npos) << log;
    if (c.missing == 3) {
      const std::string in = log.substr(at, log.find(']', at) - at);
      for (const char* id : {"1001", "1002", "1003"}) EXPECT_NE(in.find(id), std::string::npos) << in;
      EXPECT_EQ(Count(in, ","), 2u) << in;
    }
    EXPECT_NE(diag_.find(StrFormat("(nMissing=%d, uiaFileIDs=%d)", c.missing, c.missing < 500 ? c.missing : 500)),
              std::string::npos)
        << diag_;
    diag_.clear();
  }
}

TEST_P(CacheTest, CountRowWithoutItsFileIsSkippedAndFetchedAlone) {
  AddManyFiles(1, 3, 10);
  AddCount(10, 500, 1);  // no Uri rows behind these two
  AddCount(10, 501, 1);
  MListCtrlDb2 list;
  list.Set_RowLimit(5000);
  LoadOut out = Load(list, CachedSql(10), true);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(FileIds(list), (std::set<int>{1, 2, 3}));
  // One fill for the rest, one for the rows of the search that it left out,
  // then one for each row still missing.
  EXPECT_EQ(list.Get_CacheFillCount(), 4);
  const std::string log = SqlLog();
  EXPECT_TRUE(log.find("WHERE U.FILEID IN (501,500)") != std::string::npos ||
              log.find("WHERE U.FILEID IN (500,501)") != std::string::npos);
  EXPECT_NE(SqlLog().find("WHERE U.FILEID=50"), std::string::npos);
  // A skipped missing row is not a filter: the rows are ranked.
  EXPECT_FALSE(out.filtered);
  EXPECT_FALSE(list.GetItemText(0, MListCtrlDb2::kColRelevance).empty());
}

TEST_P(CacheTest, StatementThatCannotBeRewrittenFailsTheLoad) {
  AddManyFiles(1, 3, 10);
  MListCtrlDb2 list;
  list.Set_RowLimit(5000);
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(Load(list, "SELECT FileID,UseCt FROM FtsWordCount_b LIMIT 10", true).ok);
  EXPECT_EQ(list.GetCache().GetCount(), 0);
}

LW_BOTH_ENGINES(CacheTest);

TEST(CacheRewrite, StatementShapes) {
  const std::string cols = MListCtrlDb2::kCacheColumns;
  struct Case {
    const char* sql;
    std::string expect;
  } cases[] = {
      // The server engine's original form with TOP.
      {"SELECT TOP (5000) C0.FileID,(C0.UseCt)\r\nFROM  FtsWordCount_b C0\r\nWHERE C0.WordID=4711\r\n",
       "SELECT TOP (5000)  " + cols + " FROM  FtsWordCount_b C0\r\n, URI U  WHERE C0.WordID=4711\r\n AND U.FileID=C0.FileID "},
      {"SELECT TOP 5000 C0.FileID,(C0.UseCt)\r\nFROM  FtsWordCount_b C0\r\nWHERE C0.WordID=4711\r\n",
       "SELECT TOP 5000  " + cols + " FROM  FtsWordCount_b C0\r\n, URI U  WHERE C0.WordID=4711\r\n AND U.FileID=C0.FileID "},
      // Both engines here: the row cap stays at the end.
      {"SELECT C0.FileID,(C0.UseCt)+(C1.UseCt)\r\nFROM  FtsWordCount_b C0, FtsWordCount_r C1\r\n"
       "WHERE C0.WordID=4711\r\n AND C1.FileID=C0.FileID AND C1.WordID=9001\r\nLIMIT 5000",
       "SELECT  " + cols + " FROM  FtsWordCount_b C0, FtsWordCount_r C1\r\n, URI U  WHERE C0.WordID=4711\r\n AND "
       "C1.FileID=C0.FileID AND C1.WordID=9001 AND U.FileID=C0.FileID \r\nLIMIT 5000"},
      {"SELECT DISTINCT C0.FileID,(C0.UseCt)\r\nFROM  FtsWordCount_b C0\r\nWHERE C0.FileID=C0.FileID AND C0.WordID "
       "IN(4711,4712)\r\nLIMIT 10000",
       "SELECT DISTINCT  " + cols + " FROM  FtsWordCount_b C0\r\n, URI U  WHERE C0.FileID=C0.FileID AND C0.WordID "
       "IN(4711,4712) AND U.FileID=C0.FileID \r\nLIMIT 10000"},
      // A wildcard's statement grouped by file reads one row per file with
      // DISTINCT.
      {"SELECT C0.FileID,MAX((C0.UseCt))\r\nFROM  FtsWordCount_b C0\r\nWHERE C0.FileID=C0.FileID AND C0.WordID "
       "IN(4711,4712)\r\nGROUP BY C0.FileID\r\nLIMIT 10000",
       "SELECT DISTINCT  " + cols + " FROM  FtsWordCount_b C0\r\n, URI U  WHERE C0.FileID=C0.FileID AND C0.WordID "
       "IN(4711,4712) AND U.FileID=C0.FileID \r\nLIMIT 10000"},
      // A pattern that holds the keywords does not move the pieces.
      {"SELECT C0.FileID,(C0.UseCt)\r\nFROM  FtsWordCount_w C0, ftsWord W0\r\nWHERE C0.FileID=C0.FileID AND "
       "C0.WordID=W0.WordID AND W0.WordText GLOB 'where from limit 5*'\r\nLIMIT 5000",
       "SELECT  " + cols + " FROM  FtsWordCount_w C0, ftsWord W0\r\n, URI U  WHERE C0.FileID=C0.FileID AND "
       "C0.WordID=W0.WordID AND W0.WordText GLOB 'where from limit 5*' AND U.FileID=C0.FileID \r\nLIMIT 5000"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(MListCtrlDb2::RewriteForCache(c.sql, out)) << c.sql;
    EXPECT_EQ(out, c.expect);
  }
  for (const char* bad : {"SELECT FileID FROM FtsWordCount_b LIMIT 10", "SELECT C0.FileID FROM Uri WHERE FileID=1",
                          "SELECT TOP (10) 1", ""}) {
    std::string out;
    EXPECT_FALSE(MListCtrlDb2::RewriteForCache(bad, out)) << bad;
  }
}

}  // namespace
