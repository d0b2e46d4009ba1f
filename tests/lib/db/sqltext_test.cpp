// Pure text rules of the access layer: IN lists, the partition rule,
// connection-string tokens and password masking, parameter scanning, and
// the column-text and INSERT rules both engines share.
#include <gtest/gtest.h>

#include <vector>

#include "db/AdoDb.h"
#include "db/BackendCommon.h"
#include "db/ConnString.h"
#include "db/Schema.h"
#include "db/SqlScan.h"

// Values come out last to first, joined by commas; an empty list returns false and leaves the
// output empty.
TEST(InClause, JoinsFromLastToFirst) {
  std::string out;
  EXPECT_TRUE(CSqlHelper::GenInClause(std::vector<unsigned>{1, 2, 3}, out));
  EXPECT_EQ(out, "3,2,1");
  EXPECT_TRUE(CSqlHelper::GenInClause(std::vector<int>{42}, out));
  EXPECT_EQ(out, "42");
  EXPECT_FALSE(CSqlHelper::GenInClause(std::vector<int>{}, out));
  EXPECT_EQ(out, "");
}

// Only the first count ids are taken, then written in reverse; the case table shows how each count
// is treated.
TEST(InClause, BatchesTakeTheFirstCountInReverse) {
  struct Case {
    std::vector<int> ids;
    int count;
    const char* want;
    bool ok;
  };
  // With a count of 2, 10 and 20 are taken and written as "20,10"; -1 or a count above the size
  // takes all; a count of 0 returns false and replaces "stale" with an empty string.
  const Case cases[] = {
      {{10, 20, 30, 40, 50}, 2, "20,10", true},
      {{10, 20, 30}, -1, "30,20,10", true},
      {{10, 20, 30}, 7, "30,20,10", true},
      {{10, 20, 30}, 0, "", false},
      {{-5, 1234567}, -1, "1234567,-5", true},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(CSqlHelper::GenerateInClauseCt(c.ids, out, c.count, 7), c.ok);
    EXPECT_EQ(out, c.want);
  }
}

TEST(InClause, MapKeysInMapOrder) {
  CMapIntToInt map(47);
  map.SetAt(7, 1);
  map.SetAt(3, 1);
  map.SetAt(99, 1);
  std::string want;
  // The expected text is built by iterating the map itself, so the test does not depend on the
  // map's order.
  for (const auto& e : map) want += (want.empty() ? "" : ",") + std::to_string(e.first);
  std::string out;
  EXPECT_TRUE(CSqlHelper::GenInClause(map, out));
  EXPECT_EQ(out, want);
}

TEST(PartitionRule, FirstCharacterOrZero) {
  struct Case {
    const char* word;
    char want;
  };
  // Only a lowercase a-z first character stands for itself; digits, capitals, punctuation, other
  // bytes and the empty word all give '0'.
  const Case cases[] = {
      {"apple", 'a'}, {"zebra", 'z'}, {"4th", '0'}, {"0xff", '0'},   {"Zebra", '0'},
      {":toobig", '0'}, {"", '0'},  {"\xe9t\xe9", '0'}, {"_x", '0'}, {"m", 'm'},
  };
  for (const Case& c : cases) {
    char got = '?';
    MAdoDb::Part_LookupTable(c.word, got);
    EXPECT_EQ(got, c.want) << c.word;
    // The table name is "ftsWordCount_" followed by that character, e.g. "ftsWordCount_a" for
    // "apple".
    EXPECT_EQ(schema::PartitionTable(got), std::string("ftsWordCount_") + c.want);
  }
}

TEST(ConnString, ProvidersAndTokens) {
  EXPECT_TRUE(MAdoDb::IsSqlCe("Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Data Source=x.sdf"));
  // The provider is matched without letter case, and an SQLite provider counts here as well.
  EXPECT_TRUE(MAdoDb::IsSqlCe("provider=sqlite;data source=x.db"));
  EXPECT_FALSE(MAdoDb::IsSqlCe("Provider=PostgreSQL;DATABASE=x"));
  EXPECT_TRUE(connstr::IsServerProvider("Provider=SQLNCLI11;Server=h;DATABASE=x"));
  EXPECT_TRUE(connstr::IsServerProvider("Provider=PostgreSQL;Host=h;DATABASE=x"));
  EXPECT_FALSE(connstr::IsServerProvider("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb"));

  std::string v;
  // The key is matched without letter case and the spaces around key and value are trimmed, but
  // the space inside "/a b/c.db" is kept.
  EXPECT_TRUE(connstr::GetToken("Provider=SQLite; data source = /a b/c.db ;X=1", "DATA SOURCE", &v));
  EXPECT_EQ(v, "/a b/c.db");
  // A key must be a whole key, not the tail of another one.
  EXPECT_FALSE(connstr::GetToken("Provider=SQLite;MyDatabase=x", "DATABASE", &v));
}

TEST(ConnString, DefaultEmbeddedOptionsBecomeSettings) {
  util::StatusOr<lwdb::ConnectSpec> parsed = connstr::ToConnectSpec(
      "Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Persist Security Info=False;SSCE:Max Database Size=4090;"
      "Data Source=/d/LwFs40.sdf;SSCE:Max Buffer Size=20000;SSCE:autoshrink threshold=100;"
      "SSCE:Flush Interval=20;SSCE:Default Lock Timeout=20000");
  ASSERT_TRUE(parsed.ok());
  const lwdb::ConnectSpec& target = *parsed;
  // The embedded provider gives type 2; the SSCE options map to cacheKb, busyTimeoutMs, maxSizeMb
  // and flushIntervalS.
  EXPECT_EQ(target.type, 2);
  EXPECT_EQ(target.file, "/d/LwFs40.sdf");
  EXPECT_EQ(target.cacheKb, 20000);
  EXPECT_EQ(target.busyTimeoutMs, 20000);
  EXPECT_EQ(target.maxSizeMb, 4090);
  EXPECT_EQ(target.flushIntervalS, 20);
}

TEST(ConnString, ServerStringBecomesConninfoWithoutPassword) {
  util::StatusOr<lwdb::ConnectSpec> parsed =
      connstr::ToConnectSpec("Provider=SQLNCLI10;Server=db.local,5433;DATABASE=Look'wise;User ID=me;Password=hunter2");
  ASSERT_TRUE(parsed.ok());
  const lwdb::ConnectSpec& target = *parsed;
  // "db.local,5433" splits at the comma into host and port; the quote in the database name is
  // escaped with a backslash inside the single quotes, and the password is left out.
  EXPECT_EQ(target.type, 1);
  EXPECT_NE(target.conninfo.find("host='db.local'"), std::string::npos);
  EXPECT_NE(target.conninfo.find("port='5433'"), std::string::npos);
  EXPECT_NE(target.conninfo.find("dbname='Look\\'wise'"), std::string::npos);
  EXPECT_NE(target.conninfo.find("user='me'"), std::string::npos);
  EXPECT_EQ(target.conninfo.find("hunter2"), std::string::npos);

  // Both strings are rejected by the parser.
  EXPECT_FALSE(connstr::ToConnectSpec("Provider=PostgreSQL;Server=h").ok());
  EXPECT_FALSE(connstr::ToConnectSpec("Provider=Oracle;Data Source=x").ok());
}

TEST(ConnString, PasswordsAreMasked) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Only the value up to the next ';' is masked, "pwd" matches in any case, spaces before '='
  // survive while the value's leading space goes, and "Password" inside a path is no key.
  const Case cases[] = {
      {"Provider=PostgreSQL;Password=secret;DATABASE=x", "Provider=PostgreSQL;Password=***;DATABASE=x"},
      {"Provider=SQLNCLI;pwd=a;b;Pwd = c", "Provider=SQLNCLI;pwd=***;b;Pwd =***"},
      {"Provider=SQLite;Data Source=/p/Password.db", "Provider=SQLite;Data Source=/p/Password.db"},
      {"Password=last", "Password=***"},
  };
  for (const Case& c : cases) EXPECT_EQ(connstr::MaskPasswords(c.in), c.want) << c.in;
}

TEST(Placeholders, OnlyOutsideQuotesAndComments) {
  struct Case {
    const char* sql;
    std::vector<size_t> want;
  };
  // Offsets are 0-based: in "SELECT ? , ?" the marks sit at 7 and 11; quoted text with doubled
  // quotes, double-quoted and bracketed names, line comments and block comments are skipped.
  const Case cases[] = {
      {"SELECT ? , ?", {7, 11}},
      {"SELECT 'a?b', ?", {14}},
      {"SELECT 'it''s?', ?", {17}},
      {"SELECT \"q?\" , [w?], ? -- x?\n", {20}},
      {"/* ? */ SELECT ?", {15}},
  };
  for (const Case& c : cases) EXPECT_EQ(lwdb::FindPlaceholders(c.sql), c.want) << c.sql;
}

TEST(ColumnText, NumbersAreReadWholeOrNotAtAll) {
  struct Case {
    const char* text;
    bool isInt;
    int64_t i;
    bool isDouble;
    double d;
  };
  // Leading spaces are allowed but trailing spaces or letters fail both parses; "1e3" reads as
  // 1000 even as an integer.
  const Case cases[] = {
      {"42", true, 42, true, 42},
      {"  -7", true, -7, true, -7},
      {"3.9", true, 3, true, 3.9},  // a decimal text is cut to its whole part
      {"1e3", true, 1000, true, 1000},
      {"12 ", false, 0, false, 0},
      {"12abc", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"   ", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    int64_t i = -1;
    double d = -1;
    EXPECT_EQ(lwdb::ParseIntText(c.text, &i), c.isInt) << "[" << c.text << "]";
    if (c.isInt) {
      EXPECT_EQ(i, c.i) << c.text;
    }
    EXPECT_EQ(lwdb::ParseDoubleText(c.text, &d), c.isDouble) << "[" << c.text << "]";
    if (c.isDouble) {
      EXPECT_DOUBLE_EQ(d, c.d) << c.text;
    }
  }
  int64_t i = 0;
  // A null text is rejected rather than read.
  EXPECT_FALSE(lwdb::ParseIntText(nullptr, &i));
}

TEST(InsertSql, SetColumnsAreQuotedAndNumberedAndNoneTakesTheDefaults) {
  const std::vector<std::string> cols = {"ID", "Name", "we\"ird"};
  auto dollar = [](int n) { return "$" + std::to_string(n); };
  // The mask {0,1,1} picks Name and we"ird; the embedded double quote is doubled, and the
  // placeholders are numbered 1 and 2 by chosen column, not by position in the list.
  EXPECT_EQ(lwdb::InsertSql("t", cols, {0, 1, 1}, dollar), "INSERT INTO t(\"Name\",\"we\"\"ird\") VALUES($1,$2)");
  EXPECT_EQ(lwdb::InsertSql("\"T\"", cols, {1, 0, 0}, [](int) { return std::string("?"); }),
            "INSERT INTO \"T\"(\"ID\") VALUES(?)");
  // When no column is picked, the statement falls back to the table's defaults.
  EXPECT_EQ(lwdb::InsertSql("t", cols, {0, 0, 0}, dollar), "INSERT INTO t DEFAULT VALUES");
}
