// The flush interval of a connection string as the SQLite connection sees
// it: how much the write-ahead log gathers between checkpoints, with
// commits that do not wait for the disk.
#include <gtest/gtest.h>

#include <string>

#include "common/TestDb.h"
#include "db/AdoDb.h"

namespace {

int64_t Pragma(MAdoDb& db, const std::string& name) {
  int64_t v = -1;
  EXPECT_TRUE(db.QueryOneInt64("PRAGMA " + name, v, Report::kSilent)) << name << ": " << db.LastStatus().message();
  return v;
}

TEST(SqlitePragmas, FlushIntervalSetsTheCheckpointSize) {
  struct Case {
    const char* option;  // appended to the connection string
    int64_t pages;       // wal_autocheckpoint
    int64_t limitPages;  // journal_size_limit in pages, -1: none
  };
  const Case cases[] = {
      {"", 1000, -1},                          // engine defaults
      {";SSCE:Flush Interval=20", 20000, 20000},  // the default connection string's
      {";SSCE:Flush Interval=1", 1000, 1000},
      {";SSCE:Flush Interval=0", 1000, -1},
      {";SSCE:Flush Interval=-5", 1000, -1},
      {";SSCE:Flush Interval=soon", 1000, -1},
      {";SSCE:Flush Interval=1000", 50000, 50000},  // bounded
  };
  testdb::TempHome home;
  int n = 0;
  for (const Case& c : cases) {
    MAdoDb db;
    const std::string file = home.Dir() + "p" + std::to_string(n++) + ".db";
    ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + file + c.option)) << db.LastStatus().message();
    const int64_t pageSize = Pragma(db, "page_size");
    EXPECT_EQ(Pragma(db, "wal_autocheckpoint"), c.pages) << c.option;
    EXPECT_EQ(Pragma(db, "journal_size_limit"), c.limitPages < 0 ? -1 : c.limitPages * pageSize) << c.option;
    EXPECT_EQ(Pragma(db, "synchronous"), 1) << c.option;  // NORMAL
    std::string mode;
    EXPECT_TRUE(db.QueryOneString("PRAGMA journal_mode", mode, Report::kSilent));
    EXPECT_EQ(mode, "wal");
  }
}

// Another program's database keeps its journal: the write-ahead log is for
// new files and for indexes only.
TEST(SqlitePragmas, AForeignDatabaseIsNotSwitchedToTheWriteAheadLog) {
  testdb::TempHome home;
  const std::string foreign = home.Dir() + "foreign.db", index = home.Dir() + "index.db";
  for (const std::string& file : {foreign, index}) {
    MAdoDb db;
    ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + file)) << db.LastStatus().message();
    ASSERT_TRUE(db.Exec_NoRowCt("PRAGMA journal_mode=DELETE", Report::kSilent));
    ASSERT_TRUE(db.Exec_NoRowCt(file == foreign ? "CREATE TABLE Notes(x int)" : "CREATE TABLE Uri(FileID int)"));
  }
  for (const std::string& file : {foreign, index}) {
    MAdoDb db;
    ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + file)) << db.LastStatus().message();
    std::string mode;
    EXPECT_TRUE(db.QueryOneString("PRAGMA journal_mode", mode, Report::kSilent));
    EXPECT_EQ(mode, file == foreign ? "delete" : "wal") << file;
  }
}

}  // namespace
