// The SQLite statement cache: texts that repeat are kept however many
// one-off texts run between them, the least recently used kept text goes
// first, and a statement still being read is never reset under its reader.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "db/SqliteStatementCache.h"

using lwdb::SqliteStatementCache;

namespace {

class StatementCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db_, "CREATE TABLE t(x int);INSERT INTO t VALUES(1),(2),(3),(4);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
  }
  void TearDown() override {
    cache_.reset();
    sqlite3_close(db_);
  }
  // Takes, runs to the end and gives back.
  sqlite3_stmt* Run(const std::string& sql) {
    int rc = 0;
    sqlite3_stmt* st = cache_->Take(db_, sql, &rc);
    EXPECT_TRUE(st) << sql << ": " << rc;
    if (!st) return nullptr;
    while (sqlite3_step(st) == SQLITE_ROW) {
    }
    cache_->Give(st);
    return st;
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<SqliteStatementCache> cache_ = std::make_unique<SqliteStatementCache>();
};

TEST_F(StatementCacheTest, RepeatedTextIsKeptAndReusedFromItsSecondRun) {
  const std::string sql = "SELECT x FROM t WHERE x=1";
  Run(sql);
  EXPECT_FALSE(cache_->Holds(sql));  // once may be a one-off
  sqlite3_stmt* second = Run(sql);
  EXPECT_TRUE(cache_->Holds(sql));
  int rc = 0;
  EXPECT_EQ(cache_->Take(db_, sql, &rc), second);
  EXPECT_FALSE(cache_->Holds(sql));  // in use now
  cache_->Give(second);
  EXPECT_TRUE(cache_->Holds(sql));
}

TEST_F(StatementCacheTest, OneOffTextsDoNotPushOutTextsThatRepeat) {
  const std::vector<std::string> hot = {"SELECT x FROM t WHERE x=?", "SELECT COUNT(*) FROM t"};
  // More one-off texts than the cache holds, before and between the runs
  // of the repeating ones, as the indexer's formatted statements come.
  for (int i = 0; i < 500; ++i) {
    Run("UPDATE t SET x=x WHERE x=" + std::to_string(1000 + i));
    if (i >= 100 && i % 50 == 0)
      for (const std::string& sql : hot) Run(sql);
  }
  for (const std::string& sql : hot) EXPECT_TRUE(cache_->Holds(sql)) << sql;
  EXPECT_LE(cache_->Size(), SqliteStatementCache::kDefaultCapacity);
  EXPECT_EQ(cache_->Size(), hot.size());
}

TEST_F(StatementCacheTest, LeastRecentlyUsedGoesFirstWhenFull) {
  cache_ = std::make_unique<SqliteStatementCache>(2, 16);
  const std::string a = "SELECT 1", b = "SELECT 2", c = "SELECT 3";
  for (const std::string& sql : {a, a, b, b}) Run(sql);
  Run(a);  // b is now the least recently used
  for (const std::string& sql : {c, c}) Run(sql);
  EXPECT_TRUE(cache_->Holds(a));
  EXPECT_FALSE(cache_->Holds(b));
  EXPECT_TRUE(cache_->Holds(c));
  EXPECT_EQ(cache_->Size(), 2u);
}

TEST_F(StatementCacheTest, StatementInUseIsNotResetByItsTwinOrByEvictions) {
  cache_ = std::make_unique<SqliteStatementCache>(2, 16);
  const std::string sql = "SELECT x FROM t ORDER BY x";
  Run(sql);
  Run(sql);  // kept
  int rc = 0;
  sqlite3_stmt* reader = cache_->Take(db_, sql, &rc);
  ASSERT_TRUE(reader);
  ASSERT_EQ(sqlite3_step(reader), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(reader, 0), 1);

  // The same text run meanwhile gets a statement of its own, and enough
  // other texts pass through to evict whatever is idle.
  sqlite3_stmt* twin = Run(sql);
  EXPECT_NE(twin, reader);
  for (int i = 0; i < 10; ++i) {
    const std::string other = "SELECT " + std::to_string(i);
    Run(other);
    Run(other);
  }
  for (int want = 2; want <= 4; ++want) {
    ASSERT_EQ(sqlite3_step(reader), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(reader, 0), want);
  }
  EXPECT_EQ(sqlite3_step(reader), SQLITE_DONE);
  cache_->Give(reader);
  EXPECT_TRUE(cache_->Holds(sql));
  EXPECT_LE(cache_->Size(), 2u);
}

TEST_F(StatementCacheTest, ReturnedStatementIsResetWithItsBindingsCleared) {
  const std::string sql = "SELECT ?";
  Run(sql);
  int rc = 0;
  sqlite3_stmt* st = cache_->Take(db_, sql, &rc);
  sqlite3_bind_int(st, 1, 42);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);  // left mid-way
  cache_->Give(st);
  ASSERT_EQ(cache_->Take(db_, sql, &rc), st);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_type(st, 0), SQLITE_NULL);
  cache_->Give(st);
}

TEST_F(StatementCacheTest, TextThatDoesNotPrepareGivesTheEngineCode) {
  int rc = 0;
  EXPECT_EQ(cache_->Take(db_, "SELECT FROM nowhere", &rc), nullptr);
  EXPECT_EQ(rc, SQLITE_ERROR);
  EXPECT_EQ(cache_->Size(), 0u);
}

// Through the access layer: a read set stays on its rows while the same
// text and hundreds of formatted one-off statements run on the connection.
TEST(StatementCacheOnConnection, ReadSetSurvivesManyStatementsInBetween) {
  testdb::TempHome home;
  MAdoDb db;
  ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + home.Dir() + "cache.db")) << db.LastStatus().message();
  ASSERT_TRUE(db.Exec_NoRowCt("CREATE TABLE w(id INTEGER PRIMARY KEY, n int)", Report::kSilent));
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO w(n) VALUES(" + std::to_string(i) + ")"));

  const std::string sql = "SELECT n FROM w ORDER BY id";
  MAdoRec set;
  for (int pass = 0; pass < 2; ++pass) {  // the second open takes the kept statement
    ASSERT_TRUE(db.OpenRec(sql, set, Report::kSilent)) << db.LastStatus().message();
    EXPECT_EQ(set.Get_i(0, -1), 1);
    set.Close();
  }
  ASSERT_TRUE(db.OpenRec(sql, set, Report::kSilent));
  EXPECT_EQ(set.Get_i(0, -1), 1);
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(db.Exec_NoRowCt("UPDATE w SET n=n WHERE id=" + std::to_string(100 + i), Report::kSilent));
    int n = 0;
    ASSERT_TRUE(db.QueryOneInt(sql, n, Report::kSilent));
    EXPECT_EQ(n, 1);
  }
  for (int want = 2; want <= 5; ++want) {
    ASSERT_TRUE(set.GoNext());
    EXPECT_EQ(set.Get_i(0, -1), want);
  }
  EXPECT_FALSE(set.GoNext());
  set.Close();
  db.Close();
}

}  // namespace
