// The two loaders of search results on both engines: columns and item data,
// relevance, the row filters (removed rows, duplicates, extension, folder),
// the row limit and its clamps, reused scores and the general loader.
#include <gtest/gtest.h>

#include "ResultFixture.h"

namespace {

class LoadTest : public ResultListTest {
 protected:
  void SetUp() override {
    ResultListTest::SetUp();
    if (HasFatalFailure()) return;
    AddPath(1, "/home/ann/docs/");
    AddPath(2, "/home/ann/Mail/");
    //      id path name          sizeKB modGen sumCt extId
    AddFile(1, 1, "report.pdf", 1234, 4, 100, 7);
    AddFile(2, 2, "Budget.PDF", 5, 9, 50);
    AddFile(3, 1, "notes", 0, 0, 200);
    AddFile(4, 1, "plan.txt", 999, 1, 10);
    AddCount(10, 1, 10);  // densities 10, 20, 1, 10
    AddCount(10, 2, 10);
    AddCount(10, 3, 2);
    AddCount(10, 4, 1);
  }
  std::string Sql(bool cached) { return cached ? CachedSql(10) : DirectSql(10); }
};

TEST_P(LoadTest, BothLoadersFillColumnsItemDataAndRelevance) {
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    MListCtrlDb2 list;
    list.Set_RowLimit(5000);
    extCounts_.RemoveAll();
    scores_.assign(9, 1.0);  // left from an earlier search
    LoadOut out = Load(list, Sql(cached), cached);
    ASSERT_TRUE(out.ok);
    EXPECT_FALSE(out.filtered);
    EXPECT_FALSE(out.allEqual);
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.Get_RowsLoaded(), 4);

    int r = RowOf(list, 1);
    ASSERT_GE(r, 0);
    EXPECT_EQ(list.GetItemText(r, MListCtrlDb2::kColName), "report.pdf");
    EXPECT_EQ(list.GetItemText(r, MListCtrlDb2::kColLocation), "/home/ann/docs/");
    EXPECT_EQ(list.GetItemText(r, MListCtrlDb2::kColSize), "1,234 KB");
    // The date in the program's form, whichever way the engine gives it back.
    EXPECT_EQ(list.GetItemText(r, MListCtrlDb2::kColModified), "3/05/2024  2:30:00PM");
    EXPECT_EQ(list.GetItemData(r)->ExternalID, 7);
    EXPECT_EQ(list.GetItemData(r)->SizeKey, 1234);
    EXPECT_EQ(list.GetItemText(RowOf(list, 4), MListCtrlDb2::kColSize), "999 KB");

    // raw = density / 20 x 70 + recency / 10 x 30; the best row is 100.
    struct Expect {
      int fileId;
      const char* text;
      int key;
    } expects[] = {{1, "50.00%", 5000}, {2, "100.00%", 10000}, {3, "6.50%", 650}, {4, "41.00%", 4100}};
    for (const Expect& e : expects) {
      int row = RowOf(list, e.fileId);
      EXPECT_EQ(list.GetItemText(row, MListCtrlDb2::kColRelevance), e.text) << e.fileId;
      EXPECT_EQ(list.GetItemData(row)->RelevanceKey, e.key) << e.fileId;
      ASSERT_EQ(scores_.size(), 4u);
      EXPECT_NEAR(scores_[static_cast<size_t>(row)], e.key / 100.0, 1e-9);
    }

    int n = 0;
    EXPECT_TRUE(extCounts_.Lookup(".pdf", n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(extCounts_.Lookup("", n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(extCounts_.Lookup(".txt", n));
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(extCounts_.Contains(".PDF"));
  }
}

TEST_P(LoadTest, ExtensionFilterKeepsAnyCaseAndNamesWithoutPeriod) {
  const std::string pdf = ".pdf";
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    MListCtrlDb2 list;
    list.Set_RowLimit(5000);
    extCounts_.RemoveAll();
    LoadOut out = Load(list, Sql(cached), cached, true, false, nullptr, &pdf);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(FileIds(list), (std::set<int>{1, 2, 3}));
    EXPECT_TRUE(out.filtered);
    // A filtered load is not ranked: the relevance stays empty.
    EXPECT_EQ(list.GetItemText(0, MListCtrlDb2::kColRelevance), "");
    EXPECT_EQ(extCounts_.GetCount(), 2);
    EXPECT_EQ(extCounts_[".pdf"], 2);
    EXPECT_EQ(extCounts_[""], 1);
  }
}

TEST_P(LoadTest, RemovedRowsStayOutOfAReload) {
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    MListCtrlDb2 list;
    list.Set_RowLimit(5000);
    ASSERT_TRUE(Load(list, Sql(cached), cached).ok);
    // The removed-rows map holds positions in the recordset.
    CMapIntToInt removed(47);
    int ordinal = list.GetItemData(RowOf(list, 2))->Ordinal;
    removed.SetAt(ordinal, ordinal);
    LoadOut out = Load(list, Sql(cached), cached, true, false, &removed);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(FileIds(list), (std::set<int>{1, 3, 4}));
    EXPECT_TRUE(out.filtered);
  }
}

TEST_P(LoadTest, RowWhoseFolderCannotBeReadIsLeftOut) {
  AddFile(5, 99, "orphan.pdf");
  AddCount(10, 5, 3);
  // A folder already in the path cache is taken from there.
  paths_.SetAt(2, "/cached/Mail/");
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "direct");
    MListCtrlDb2 list;
    list.Set_RowLimit(5000);
    LoadOut out = Load(list, Sql(cached), cached);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(FileIds(list), (std::set<int>{1, 2, 3, 4}));
    EXPECT_TRUE(out.filtered);
    EXPECT_EQ(list.GetItemText(RowOf(list, 2), MListCtrlDb2::kColLocation), "/cached/Mail/");
    EXPECT_EQ(list.GetItemText(RowOf(list, 1), MListCtrlDb2::kColLocation), "/home/ann/docs/");
    EXPECT_EQ(list.GetItemText(RowOf(list, 1), MListCtrlDb2::kColRelevance), "");
  }
  // Folders read from the database joined the cache.
  EXPECT_TRUE(paths_.Contains(1));
  EXPECT_FALSE(paths_.Contains(99));
}

TEST_P(LoadTest, DistinctStatementListsAFileOnce) {
  AddCount(11, 1, 4);  // file 1 matches both words of the wildcard
  const std::string sql = StrFormat(
      "SELECT DISTINCT U.FileID,U.ModGen,U.UriExtText,   U.PathID,U.SizeKB,U.Modified,ExternalID,U.IdxWords_SumCt,"
      "(C0.UseCt)\r\nFROM Uri AS U , FtsWordCount_b C0\r\nWHERE C0.FileID=U.FileID AND C0.WordID IN(10,11)\r\n"
      "LIMIT 10000");
  MListCtrlDb2 list;
  list.Set_RowLimit(5000);
  LoadOut out = Load(list, sql, false, true, true);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(list.GetItemCount(), 4);
  EXPECT_EQ(FileIds(list), (std::set<int>{1, 2, 3, 4}));
  // Skipping a duplicate is not filtering: the rows are still ranked.
  EXPECT_FALSE(out.filtered);
  EXPECT_EQ(list.GetItemText(RowOf(list, 2), MListCtrlDb2::kColRelevance), "100.00%");
}

TEST_P(LoadTest, RepeatedFileKeepsItsBestScoreAndCountsOnceForTheLimit) {
  AddCount(11, 1, 40);  // file 1 matches both words: densities 10 and 40
  // The engine decides the order of the rows; both orders must give one
  // result. Ordered by FileID, file 1's two rows come first.
  for (const char* order : {"(C0.UseCt) ASC", "(C0.UseCt) DESC"}) {
    SCOPED_TRACE(order);
    const std::string sql = StrFormat(
        "SELECT DISTINCT U.FileID,U.ModGen,U.UriExtText,   U.PathID,U.SizeKB,U.Modified,ExternalID,"
        "U.IdxWords_SumCt,(C0.UseCt)\r\nFROM Uri AS U , FtsWordCount_b C0\r\nWHERE C0.FileID=U.FileID AND "
        "C0.WordID IN(10,11)\r\nORDER BY U.FileID, %s\r\nLIMIT 10000",
        order);
    MListCtrlDb2 list;
    list.Set_RowLimit(5000);
    ASSERT_TRUE(Load(list, sql, false, true, true).ok);
    ASSERT_EQ(list.GetItemCount(), 4);
    // raw = density / 40 x 70 + recency / 10 x 30: file 1 has 70 + 15.
    EXPECT_EQ(list.GetItemText(RowOf(list, 1), MListCtrlDb2::kColRelevance), "100.00%");
    EXPECT_EQ(list.GetItemText(RowOf(list, 2), MListCtrlDb2::kColRelevance), "76.47%");

    // A limit of two rows lists two files, not file 1 twice.
    MListCtrlDb2 two;
    two.Setup_SetMinMax(1, 20000);
    two.Set_RowLimit(2);
    ASSERT_TRUE(Load(two, sql, false, true, true).ok);
    EXPECT_EQ(FileIds(two), (std::set<int>{1, 2}));
  }
}

TEST_P(LoadTest, NameOnlySearchIsRankedByRecency) {
  MListCtrlDb2 list;
  list.Set_RowLimit(5000);
  LoadOut out = Load(list, NameOnlySql(), false, false);
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(list.GetItemCount(), 4);
  // Recencies 5, 10, 1, 2 of the largest 10.
  EXPECT_EQ(list.GetItemText(RowOf(list, 1), MListCtrlDb2::kColRelevance), "50.00%");
  EXPECT_EQ(list.GetItemText(RowOf(list, 2), MListCtrlDb2::kColRelevance), "100.00%");
  EXPECT_EQ(list.GetItemText(RowOf(list, 3), MListCtrlDb2::kColRelevance), "10.00%");
  EXPECT_EQ(list.GetItemText(RowOf(list, 4), MListCtrlDb2::kColRelevance), "20.00%");
  ASSERT_EQ(scores_.size(), 4u);
  EXPECT_DOUBLE_EQ(scores_[static_cast<size_t>(RowOf(list, 3))], 10.0);
}

TEST_P(LoadTest, SingleRowHasFullRelevanceAndAllEqual) {
  MListCtrlDb2 list;
  list.Set_RowLimit(5000);
  AddCount(12, 3, 1);
  LoadOut out = Load(list, DirectSql(12), false);
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, MListCtrlDb2::kColRelevance), "100.00%");
  EXPECT_TRUE(out.allEqual);
}

TEST_P(LoadTest, ReloadWithReusedScoresShowsStoredValues) {
  MListCtrlDb2 list;
  list.Set_RowLimit(5000);
  ASSERT_TRUE(Load(list, DirectSql(10), false).ok);
  list.Set_ReuseScores(true);
  const std::string pdf = ".pdf";
  LoadOut out = Load(list, DirectSql(10), false, false, false, nullptr, &pdf);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(list.GetItemText(RowOf(list, 1), MListCtrlDb2::kColRelevance), "50.00");
  EXPECT_EQ(list.GetItemData(RowOf(list, 1))->RelevanceKey, 5000);
  EXPECT_EQ(list.GetItemText(RowOf(list, 2), MListCtrlDb2::kColRelevance), "100.00");
  EXPECT_EQ(list.GetItemText(RowOf(list, 3), MListCtrlDb2::kColRelevance), "6.50");
  EXPECT_EQ(scores_.size(), 4u);  // the stored values are kept
}

TEST_P(LoadTest, ClosedRecordsetFailsTheLoad) {
  MListCtrlDb2 list;
  list.Set_RowLimit(5000);
  MAdoRec rs;
  bool allEqual = true, filtered = true;
  std::string sql = DirectSql(10);
  EXPECT_FALSE(list.LoadAdoRecord_LookwiseResults({.db = &db_,
                                                   .rs = &rs,
                                                   .sql = &sql,
                                                   .completeLoad = true,
                                                   .hasTerms = true,
                                                   .allEqual = &allEqual,
                                                   .filtered = &filtered}));
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_FALSE(allEqual);
}

TEST_P(LoadTest, GeneralLoaderTakesItemDataFromColumnZero) {
  ASSERT_TRUE(db_.Exec_NoRowCt("UPDATE Uri SET SizeKB=NULL WHERE FileID=3", Report::kLog));
  MListCtrlDb2 list;
  list.Set_ItemData_Col0(true);
  list.Set_NullAsNull(true);
  ASSERT_TRUE(list.LoadQuery(&db_, "SELECT FileID,UriExtText,SizeKB FROM Uri", 0, true));
  ASSERT_EQ(list.GetItemCount(), 4);
  EXPECT_EQ(list.GetItemText(0, 0), "Budget.PDF");  // sorted by column 0 without regard to case
  EXPECT_EQ(list.GetItemData(0)->FileID, 2);
  int r = RowOf(list, 3);
  EXPECT_EQ(list.GetItemText(r, 0), "notes");
  EXPECT_EQ(list.GetItemText(r, 1), "NULL");
  ASSERT_TRUE(list.LoadQuery(&db_, "SELECT FileID,UriExtText FROM Uri WHERE FileID=4", MListCtrlDb2::kUnsorted));
  EXPECT_EQ(list.GetSortColumn(), -1);
  EXPECT_EQ(list.GetItemText(0, 0), "plan.txt");
}

LW_BOTH_ENGINES(LoadTest);

// The row limit: -1 and -2 take every row, other values are clamped to the
// list's minimum and maximum.
class RowLimitTest : public ResultListTest {};

TEST_P(RowLimitTest, LimitIsClampedToMinimumAndMaximum) {
  AddPath(1, "/data/");
  AddManyFiles(1, 30, 10);
  struct Case {
    int limit, minRows, maxRows, loaded, limitAfter;
  } cases[] = {
      {40, 5, 20, 20, 20},  // above the maximum
      {2, 5, 20, 5, 5},     // below the minimum
      {12, 5, 20, 12, 12},  // inside
      {-1, 5, 20, 30, -1},  // every row, and again at the next load
      {-2, 5, 20, 30, -2},
  };
  for (const Case& c : cases) {
    for (bool cached : {false, true}) {
      SCOPED_TRACE(StrFormat("limit %d %s", c.limit, cached ? "cached" : "direct"));
      MListCtrlDb2 list;
      list.Setup_SetMinMax(c.minRows, c.maxRows);
      list.Set_RowLimit(c.limit);
      ASSERT_TRUE(Load(list, cached ? CachedSql(10) : DirectSql(10), cached).ok);
      EXPECT_EQ(list.GetItemCount(), c.loaded);
      EXPECT_EQ(list.Get_RowsLoaded(), c.loaded);
      EXPECT_EQ(list.Get_RowLimit(), c.limitAfter);
    }
  }
}

TEST_P(RowLimitTest, DefaultMinimumRaisesASmallLimitTo500) {
  AddPath(1, "/data/");
  AddManyFiles(1, 600, 10);
  MListCtrlDb2 list;
  list.Set_RowLimit(100);
  ASSERT_TRUE(Load(list, DirectSql(10), false).ok);
  EXPECT_EQ(list.GetItemCount(), 500);
}

LW_BOTH_ENGINES(RowLimitTest);

}  // namespace
