// Each engine's dialect on its own engine: the catalog finds tables,
// columns, indexes and keys in any letter case; the pattern matches find the
// same rows on both engines, with quotes, '_' and '%' in the text taken as
// themselves; wide integers do not overflow; the current date reads back.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/TestDb.h"
#include "db/AdoDb.h"

using testdb::Engine;

namespace {

// Per-engine fixture: each test gets an open connection with a Folder table, an Item table and one
// index already made.
class DialectTest : public testdb::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure in the base setup leaves nothing to connect to, so the connection and tables
    // are skipped.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(db_.OpenConn(Conn())) << db_.LastStatus().message();
    // The engine's own text type of length 200 is used for Path and Word, so the same statements
    // work on both engines.
    const std::string text = db_.Dialect().TextType(200);
    // Item has a two-column primary key, a reference to Folder and an index whose name mixes
    // letter case; the catalog lookups below use each of these.
    for (const std::string& sql : {
             "CREATE TABLE Folder(FolderID int PRIMARY KEY, Path " + text + " NOT NULL)",
             "CREATE TABLE Item(ItemID int, Part int, FolderID int REFERENCES Folder(FolderID), Word " + text +
                 ", UseCt smallint, PRIMARY KEY(ItemID, Part))",
             std::string("CREATE INDEX IDX_Item_Word ON Item(Word)"),
         })
      ASSERT_TRUE(db_.Exec_NoRowCt(sql, Report::kLog)) << sql << ": " << db_.LastStatus().message();
  }
  void TearDown() override {
    db_.Close();
    EngineTest::TearDown();
  }
  // Returns -1 when the query fails, which never equals an expected count, so a failure also shows
  // as a wrong count.
  int Count(const std::string& sql) {
    int n = -1;
    EXPECT_TRUE(db_.QueryOneInt(sql, n, Report::kSilent)) << sql << ": " << db_.LastStatus().message();
    return n;
  }
  // The rows of `column` in `table` that meet `condition`, in order.
  std::vector<std::string> Where(const std::string& table, const std::string& column, const std::string& condition) {
    // The condition is spliced into the SQL text as is; if the set does not open, the IsOpen check
    // ends the loop and the result is empty.
    std::vector<std::string> out;
    MAdoRec rs;
    const std::string sql = "SELECT " + column + " FROM " + table + " WHERE " + condition + " ORDER BY " + column;
    EXPECT_TRUE(db_.OpenRec(sql, rs, Report::kSilent)) << sql << ": " << db_.LastStatus().message();
    for (; rs.IsOpen() && !rs.IsEOF(); rs.GoNext()) out.push_back(rs.Get_s(0));
    return out;
  }

  MAdoDb db_;
};

TEST_P(DialectTest, TheCatalogFindsWhatWasMadeInAnyLetterCase) {
  const lwdb::SqlDialect& d = db_.Dialect();
  EXPECT_EQ(d.IsServer(), !IsSqlite());
  // Exactly the two tables made in SetUp are counted.
  EXPECT_EQ(Count(d.CountTablesSql()), 2);
  struct Case {
    std::string sql;
    int want;
  };
  // The index is found by name alone when the table name is empty, but not when it is paired with
  // the wrong table; a foreign key counts only for the right column and the right referenced
  // table.
  const Case cases[] = {
      {d.CountTableSql("item"), 1},
      {d.CountTableSql("ITEM"), 1},
      {d.CountTableSql("Nothing"), 0},
      {d.CountColumnSql("Item", "WORD"), 1},
      {d.CountColumnSql("Item", "Missing"), 0},
      {d.CountColumnSql("Missing", "Word"), 0},
      {d.CountIndexSql("Item", "idx_item_word"), 1},
      {d.CountIndexSql("", "IDX_ITEM_WORD"), 1},
      {d.CountIndexSql("Folder", "IDX_Item_Word"), 0},
      {d.CountForeignKeySql("Item", "FolderID", "Folder"), 1},
      {d.CountForeignKeySql("Item", "Part", "Folder"), 0},
      {d.CountForeignKeySql("Item", "FolderID", "Missing"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Count(c.sql), c.want) << c.sql;

  std::vector<std::string> key;
  MAdoRec rs;
  // The table name is given in lower case; the key columns come back in declared order and are
  // compared without letter case.
  ASSERT_TRUE(db_.OpenRec(d.PrimaryKeyColumnsSql("item"), rs, Report::kSilent)) << db_.LastStatus().message();
  for (; !rs.IsEOF(); rs.GoNext()) key.push_back(rs.Get_s(0));
  ASSERT_EQ(key.size(), 2u);
  EXPECT_TRUE(strcasecmp(key[0].c_str(), "ItemID") == 0 && strcasecmp(key[1].c_str(), "Part") == 0)
      << key[0] << "," << key[1];
}

TEST_P(DialectTest, MatchesFindTheSameRowsOnBothEngines) {
  const lwdb::SqlDialect& d = db_.Dialect();
  int id = 0;
  for (const char* word : {"budget", "budgets", "Budget", "bud_et", "abudget", "it's", "50%off"}) {
    // Each word is bound as a parameter before its INSERT, so quotes and '%' reach the table
    // without any escaping.
    db_.Prep_Set_s(200, word);
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO Item(ItemID,Part,Word) VALUES(" + std::to_string(++id) + ",0,?)", Report::kLog));
  }
  for (const char* path : {"/home/a_b/x/", "/home/aXb/x/", "/home/A_B/x/", "/home/it's/x/", "/home/50%/x/",
                           "/home/[d]/x/"}) {
    db_.Prep_Set_s(200, path);
    ASSERT_TRUE(
        db_.Exec_NoRowCt("INSERT INTO Folder(FolderID,Path) VALUES(" + std::to_string(++id) + ",?)", Report::kLog));
  }
  using Rows = std::vector<std::string>;
  struct Case {
    const char* table;
    const char* column;
    std::string condition;
    Rows want;
  };
  // "bud_et" matches both "bud_et" and "budget" because '_' stands for any one character, while
  // "Budget" fails on letter case.
  const Case cases[] = {
      // Case-exact patterns in LIKE's spelling: letter case counts, '_' is any one character.
      {"Item", "Word", "Word " + d.CaseExactMatch("budg%"), {"budget", "budgets"}},
      {"Item", "Word", "Word " + d.CaseExactMatch("bud_et"), {"bud_et", "budget"}},
      {"Item", "Word", "Word " + d.CaseExactMatch("%budget"), {"abudget", "budget"}},
      {"Item", "Word", "Word " + d.CaseExactMatch("it's"), {"it's"}},
      // Case-blind LIKE.
      {"Item", "Word", std::string("Word ") + d.CaseBlindLike() + " 'BUDGET'", {"Budget", "budget"}},
      // A path prefix: '*' and '?' are wildcards, everything else itself.
      {"Folder", "Path", d.BeginsWith("Path", "/home/a_b/"), {"/home/a_b/x/"}},
      {"Folder", "Path", d.BeginsWith("Path", "/home/a?b/"), {"/home/aXb/x/", "/home/a_b/x/"}},
      {"Folder", "Path", d.BeginsWith("Path", "/home/it's"), {"/home/it's/x/"}},
      {"Folder", "Path", d.BeginsWith("Path", "/home/50%"), {"/home/50%/x/"}},
      {"Folder", "Path", d.BeginsWith("Path", "/home/[d]"), {"/home/[d]/x/"}},
      {"Folder", "Path", d.BeginsWith("Path", "/home/*/x/"),
       {"/home/50%/x/", "/home/A_B/x/", "/home/[d]/x/", "/home/a_b/x/", "/home/aXb/x/", "/home/it's/x/"}},
  };
  for (const Case& c : cases) {
    Rows got = Where(c.table, c.column, c.condition);
    Rows want = c.want;
    // Both lists are sorted so that the engines' differing collation orders do not matter.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.condition;
  }
}

TEST_P(DialectTest, WideIntegersAndTheCurrentDate) {
  const lwdb::SqlDialect& d = db_.Dialect();
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO Item(ItemID,Part,UseCt) VALUES(" + std::to_string(i) + ",0,30000)", Report::kLog));
  int64_t sum = 0;
  // Each UseCt is 30000; times 3 gives 90000, above the smallint range, so WideInteger widens the
  // column before multiplying, and three rows sum to 270000.
  ASSERT_TRUE(db_.QueryOneInt64("SELECT SUM(" + d.WideInteger("UseCt") + "*3) FROM Item", sum, Report::kSilent))
      << db_.LastStatus().message();
  EXPECT_EQ(sum, 270000);
  std::string now;
  ASSERT_TRUE(db_.QueryOneString(std::string("SELECT ") + d.LocalNow(), now, Report::kSilent)) << db_.LastStatus().message();
  // Nineteen characters are enough for a date with hours, minutes and seconds.
  EXPECT_GE(now.size(), 19u) << now;
  // Only the server engine demands UTF-8 text.
  EXPECT_EQ(d.TextMustBeUtf8(), !IsSqlite());
}

// Runs every test of the fixture once per engine.
LW_BOTH_ENGINES(DialectTest);

}  // namespace
