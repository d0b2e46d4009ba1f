// The deferred writer: pending word-count lists and the Uri statement queue.
#include <filesystem>

#include "IndexerFixture.h"
#include "common/TempDir.h"
#include "fulltext/FullTextIo.h"
#include "fulltext/WcPendList.h"
#include "fulltext/WcPendRuns.h"
#include "readers/FullTextTypes.h"

namespace indexertest {
namespace {

class WriteBuffer : public IndexerTest {
 protected:
  void SetUp() override {
    IndexerTest::SetUp();
    if (HasFatalFailure()) return;
    db_.Prep_Set_s(48, "kudu");
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO FtsWord(WordText)VALUES(?)"));
    ASSERT_TRUE(db_.QueryIdentity(word_));
  }
  int Rows(char partition) { return Int(StrFormat("SELECT COUNT(*) FROM ftsWordCount_%c", partition)); }

  int word_ = 0;  // a WordID that exists
};

TEST_P(WriteBuffer, AFullListWritesItselfWhenTheNextRowArrives) {
  CwcPendList list;
  list.Alloc('k', &db_, &log_);
  const int full = CwcPendList::kRows;
  for (int i = 1; i <= full; ++i) list.Add(word_, i, 1);
  EXPECT_EQ(list.GetCount(), full);
  EXPECT_EQ(Rows('k'), 0);
  list.Add(word_, full + 1, 1);
  EXPECT_EQ(Rows('k'), full);
  EXPECT_EQ(list.GetCount(), 1);
  list.Apply(nullptr);
  EXPECT_EQ(Rows('k'), full + 1);
  EXPECT_EQ(Int("SELECT MAX(FileID) FROM ftsWordCount_k"), full + 1);
}

TEST_P(WriteBuffer, ListsKnowWhichFilesTheyHoldUntilWritten) {
  // A changed file's stored counts are read only once its pending rows are
  // written; the lists say which files they hold, also when a file's rows
  // are not the last ones added.
  int other = 0;
  db_.Prep_Set_s(48, "okapi");
  ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO FtsWord(WordText)VALUES(?)"));
  ASSERT_TRUE(db_.QueryIdentity(other));
  CFullTextIo io;
  io.Init(&db_, &log_);
  io.AllocAll();
  io.Auto_WordCount('k', word_, 5, 1);
  io.Auto_WordCount('o', other, 5, 1);
  io.Auto_WordCount('k', other, 6, 2);
  io.Auto_WordCount('k', word_, 7, 3);
  CwcPendSet& set = io.GetSet();
  for (const auto& [file, held] : std::vector<std::pair<int, bool>>{{5, true}, {6, true}, {7, true}, {8, false}})
    EXPECT_EQ(set.HoldsFile(file), held) << file;
  EXPECT_TRUE(set.List('o').HoldsFile(5));
  EXPECT_FALSE(set.List('o').HoldsFile(6));
  ASSERT_TRUE(set.List('k').Apply(nullptr));
  EXPECT_TRUE(set.HoldsFile(5));  // still in list o
  EXPECT_FALSE(set.HoldsFile(6));
  ASSERT_TRUE(io.ApplyAll(nullptr));
  EXPECT_FALSE(set.HoldsFile(5));
  io.Auto_WordCount('o', word_, 5, 4);  // the file again, right after a write
  EXPECT_TRUE(set.HoldsFile(5));
  ASSERT_TRUE(io.ApplyAll(nullptr));
  // Written whatever the order they were added in.
  EXPECT_EQ(Int(StrFormat("SELECT UseCt FROM ftsWordCount_k WHERE FileID=6 AND WordID=%d", other)), 2);
  EXPECT_EQ(Int(StrFormat("SELECT UseCt FROM ftsWordCount_k WHERE FileID=7 AND WordID=%d", word_)), 3);
  EXPECT_EQ(Rows('k'), 3);
  EXPECT_EQ(Rows('o'), 2);
}

TEST_P(WriteBuffer, ServerWritesTenRowsPerCallWhileMoreThanTenRemain) {
  struct Case {
    int rows, calls, singles;
  };
  // The embedded engine writes every row through the kept-open insert.
  const std::vector<Case> cases = IsSqlite() ? std::vector<Case>{{10, 0, 0}, {11, 0, 0}, {25, 0, 0}}
                                             : std::vector<Case>{{10, 0, 10}, {11, 1, 1}, {25, 2, 5}};
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    CwcPendList list;
    list.Alloc('m', &db_, &log_);
    const int firstFile = file + 1;
    for (int i = 0; i < c.rows; ++i) list.Add(word_, ++file, 100 + i);
    NewSqlLog();
    list.Apply(nullptr);
    const std::string log = NewSqlLog();
    EXPECT_EQ(Occurrences(log, "spInsertWc10_m("), c.calls) << log;
    EXPECT_EQ(Occurrences(log, "INSERT INTO FtsWordCount_m("), c.singles) << log;
    // Every row arrives with its own values.
    EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM ftsWordCount_m WHERE FileID>=%d AND UseCt=FileID-%d+100",
                            firstFile, firstFile)),
              c.rows);
    EXPECT_EQ(list.GetCount(), 0);
  }
}

TEST_P(WriteBuffer, RowsAreFiledByTheirFirstCharacter) {
  CFullTextIo io;
  io.Init(&db_, &log_);
  io.AllocAll();
  io.Auto_WordCount('q', word_, 1, 1);
  io.Auto_WordCount('7', word_, 2, 1);
  io.Auto_WordCount(':', word_, 3, 1);
  io.Auto_WordCount('Q', word_, 4, 1);
  EXPECT_EQ(io.GetSet().List('q').GetCount(), 1);
  EXPECT_EQ(io.GetSet().List('0').GetCount(), 3);
  io.ApplyAll(nullptr);
  EXPECT_EQ(Rows('q'), 1);
  EXPECT_EQ(Rows('0'), 3);
  EXPECT_EQ(io.GetSet().GetPendingRows(), 0);
}

TEST_P(WriteBuffer, UriStatementsAreWrittenAfterTheLists) {
  Write("counter.txt", "x");
  const int id = IndexNew("counter.txt", FTI_NONE);
  CFullTextIo io;
  io.Init(&db_, &log_);
  io.AllocAll();
  io.Auto_WordCount('k', word_, id, 5);
  for (int i = 0; i < 3; ++i) io.Auto_Uri(StrFormat("UPDATE Uri SET ModGen=ModGen+1 WHERE FileID=%d", id), nullptr);
  EXPECT_EQ(io.GetSet().GetUriCount(), 3);
  EXPECT_EQ(Int(StrFormat("SELECT ModGen FROM Uri WHERE FileID=%d", id)), 0);
  io.ApplyAll(nullptr);
  EXPECT_EQ(io.GetSet().GetUriCount(), 0);
  EXPECT_EQ(Int(StrFormat("SELECT ModGen FROM Uri WHERE FileID=%d", id)), 3);
  EXPECT_EQ(Rows('k'), 1);
  const std::string log = NewSqlLog();
  const size_t list = log.find("FtsWordCount_k"), uri = log.find("UPDATE Uri SET ModGen");
  ASSERT_NE(list, std::string::npos) << log;
  ASSERT_NE(uri, std::string::npos) << log;
  EXPECT_LT(list, uri);
}

// The queue's limit is the same on both engines; thirteen thousand server
// round trips would only make the run slow.
class UriQueue : public WriteBuffer {};

TEST_P(UriQueue, WritesEverythingAtItsThirteenThousandAndFirstStatement) {
  Write("counter.txt", "x");
  const int id = IndexNew("counter.txt", FTI_NONE);
  CFullTextIo io;
  io.Init(&db_, &log_);
  io.AllocAll();
  io.Auto_WordCount('k', word_, id, 5);
  const std::string sql = StrFormat("UPDATE Uri SET ModGen=ModGen+1 WHERE FileID=%d", id);
  for (int i = 0; i < 13000; ++i) io.Auto_Uri(sql, nullptr);
  EXPECT_EQ(io.GetSet().GetUriCount(), 13000);
  EXPECT_EQ(Int(StrFormat("SELECT ModGen FROM Uri WHERE FileID=%d", id)), 0);
  io.Auto_Uri(sql, nullptr);
  EXPECT_EQ(io.GetSet().GetUriCount(), 0);
  EXPECT_EQ(Int(StrFormat("SELECT ModGen FROM Uri WHERE FileID=%d", id)), 13001);
  EXPECT_EQ(Rows('k'), 1);  // the lists were written too
  EXPECT_NE(NewSqlLog().find("Fio.ApplyAll(SetDefer_Uri)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Embedded, UriQueue, ::testing::Values(testdb::Engine::kSqlite), testdb::EngineNamer());

TEST_P(WriteBuffer, DroppedRowsAreNotWrittenAndAnEmptyListWritesNothing) {
  CwcPendList list;
  list.Alloc('k', &db_, &log_);
  list.Add(word_, 1, 1);
  list.Reset_Last();
  EXPECT_EQ(list.GetCount(), 0);
  NewSqlLog();
  list.Apply(nullptr);
  EXPECT_EQ(Rows('k'), 0);
  EXPECT_EQ(NewSqlLog().find("Table_OpenRec"), std::string::npos);
}

TEST_P(WriteBuffer, ClosedInsertsReopenOnTheNextWrite) {
  CFullTextIo io;
  io.Init(&db_, &log_);
  io.AllocAll();
  io.Auto_WordCount('k', word_, 1, 1);
  io.CloseAllRs();
  EXPECT_EQ(Rows('k'), 1);
  io.Auto_WordCount('k', word_, 2, 1);
  io.ApplyAll(nullptr);
  EXPECT_EQ(Rows('k'), 2);
  // Only the embedded engine writes through kept-open inserts.
  EXPECT_EQ(Occurrences(NewSqlLog(), "Table_OpenRec() sTable=FtsWordCount_k"), IsSqlite() ? 2 : 0);
}

TEST_P(WriteBuffer, ARowThatCannotBeStoredIsLoggedAndTheOthersAreWritten) {
  CwcPendList list;
  list.Alloc('k', &db_, &log_);
  list.Add(word_, 1, 1);
  list.Add(word_, 1, 2);  // the same word of the same file again
  list.Add(word_, 2, 3);
  list.Apply(nullptr);
  EXPECT_EQ(Rows('k'), 2);
  EXPECT_EQ(Int("SELECT UseCt FROM ftsWordCount_k WHERE FileID=2"), 3);
  const std::string log = NewSqlLog();
  EXPECT_NE(log.find(StrFormat("SQL failed: INSERT INTO FtsWordCount_k(WordID,FileID,UseCt)VALUES(%d,1,2)(4.0.15)",
                               word_)),
            std::string::npos)
      << log;
}

// Rows set aside are written on the embedded engine only; a hundred
// thousand single server inserts would only make the run slow.
class SetAside : public WriteBuffer {};

TEST_P(SetAside, AFullListWithAFolderSetsItsRowsAsideAndWritesThemAllAtTheNextApply) {
  int other = 0;
  db_.Prep_Set_s(48, "kea");
  ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO FtsWord(WordText)VALUES(?)"));
  ASSERT_TRUE(db_.QueryIdentity(other));
  testfiles::TempDir folder;
  CwcPendList list;
  list.Alloc('k', &db_, &log_);
  list.SetRunFolder(folder.Path(""));
  // Two and a half lists' worth: two runs set aside, the rest in memory;
  // files alternate between the two words so that every run holds both.
  const int rows = 2 * CwcPendList::kRows + CwcPendList::kRows / 2;
  for (int i = 1; i <= rows; ++i) list.Add(i % 2 ? word_ : other, i, i % 1000 + 1);
  EXPECT_EQ(Rows('k'), 0);
  EXPECT_EQ(list.GetCount(), rows);
  EXPECT_EQ(list.GetMemoryCount(), CwcPendList::kRows / 2);
  EXPECT_TRUE(list.HoldsFile(1));  // a file of the first run
  EXPECT_FALSE(list.HoldsFile(rows + 1));
  // The scratch file has no name: nothing shows in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("")));
  NewSqlLog();
  ASSERT_TRUE(list.Apply(nullptr));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(list.HoldsFile(1));
  EXPECT_EQ(Rows('k'), rows);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_k WHERE UseCt=FileID%1000+1"), rows);
  EXPECT_EQ(Occurrences(NewSqlLog(), "INSERT INTO FtsWordCount_k"), 0) << "every row went through the kept-open insert";
}

TEST_P(SetAside, AFolderThatCannotTakeRunsLeavesTheListWritingItselfWhenFull) {
  CwcPendList list;
  list.Alloc('k', &db_, &log_);
  list.SetRunFolder(home_->Dir() + "no-such-folder/");
  for (int i = 1; i <= CwcPendList::kRows + 1; ++i) list.Add(word_, i, 1);
  EXPECT_EQ(Rows('k'), CwcPendList::kRows);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_NE(NewSqlLog().find("Writing the pending rows of FtsWordCount_k now: cannot make a scratch file"),
            std::string::npos);
}

TEST_P(WriteBuffer, TheSetOfAnIndexFileSetsRowsAsideNextToIt) {
  CFullTextIo io;
  io.Init(&db_, &log_);
  io.AllocAll();
  if (!IsSqlite()) {
    EXPECT_EQ(io.GetSet().GetRunFolder(), "");
    return;
  }
  const std::string file = db_.GetBackend()->DataSource();
  EXPECT_EQ(io.GetSet().GetRunFolder(), file.substr(0, file.rfind('/') + 1));
  for (int i = 1; i <= CwcPendList::kRows + 1; ++i) io.Auto_WordCount('k', word_, i, 1);
  EXPECT_EQ(Rows('k'), 0);
  EXPECT_EQ(io.GetSet().GetPendingRows(), CwcPendList::kRows + 1);
  EXPECT_FALSE(io.GetSet().IsFull());
  ASSERT_TRUE(io.ApplyAll(nullptr));
  EXPECT_EQ(Rows('k'), CwcPendList::kRows + 1);
  EXPECT_EQ(io.GetSet().GetPendingRows(), 0);
}

LW_BOTH_ENGINES(WriteBuffer);
INSTANTIATE_TEST_SUITE_P(Embedded, SetAside, ::testing::Values(testdb::Engine::kSqlite), testdb::EngineNamer());

// Runs merged back: word order, then file order, and of equal keys the row
// of the older run first, across the reads of many buffers.
TEST(PendRuns, MergeGivesOneOrderAndKeepsTheOlderOfEqualKeysFirst) {
  testfiles::TempDir folder;
  WcPendRuns runs(folder.Path(""));
  // Run r holds every word w (0..2999) for files w%7 and 10+r, with UseCt
  // telling the run; the rows in memory are the newest run.
  std::vector<std::vector<CPEND>> made;
  for (int r = 0; r < 4; ++r) {
    std::vector<CPEND> run;
    for (int w = 0; w < 3000; ++w) {
      run.push_back(CPEND{w, w % 7, r});
      run.push_back(CPEND{w, 10 + r, r});
    }
    made.push_back(run);
  }
  for (int r = 0; r < 3; ++r) ASSERT_TRUE(runs.AddRun(made[r].data(), static_cast<int>(made[r].size())).ok());
  EXPECT_EQ(runs.RunCount(), 3);
  EXPECT_EQ(runs.RowCount(), 3 * 6000);
  std::vector<CPEND> out;
  ASSERT_TRUE(runs.Merge(made[3].data(), static_cast<int>(made[3].size()), [&](const CPEND& row) {
                    out.push_back(row);
                  }).ok());
  ASSERT_EQ(out.size(), 4u * 6000u);
  for (size_t i = 1; i < out.size(); ++i) {
    const CPEND& a = out[i - 1];
    const CPEND& b = out[i];
    ASSERT_TRUE(a.WordID < b.WordID || (a.WordID == b.WordID && a.FileID <= b.FileID)) << i;
    if (a.WordID == b.WordID && a.FileID == b.FileID) {
      ASSERT_LT(a.UseCt, b.UseCt) << "older run first at " << i;
    }
  }
  // Emptied, the runs start again from nothing.
  runs.Clear();
  EXPECT_EQ(runs.RowCount(), 0);
  ASSERT_TRUE(runs.AddRun(made[1].data(), 2).ok());
  out.clear();
  ASSERT_TRUE(runs.Merge(nullptr, 0, [&](const CPEND& row) { out.push_back(row); }).ok());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].UseCt, 1);
}

}  // namespace
}  // namespace indexertest
