// The word statement's text on both engines, for terms made by hand: the
// shapes the list loader and the row cache rely on (columns, FROM list,
// conditions and the closing LIMIT line).
#include <gtest/gtest.h>

#include "search/SearchQuery.h"

namespace {

// Builds a plain word term with a known word id. The weight becomes a multiplier on that term's
// UseCt in the score, so weight 3 gives "(C0.UseCt*3)", while the default of 1 gives a bare
// "(C0.UseCt)".
std::unique_ptr<CSearchTerm> Word(const std::string& text, int wordId, int weight = 1) {
  auto t = std::make_unique<CSearchTerm>();
  t->text = text;
  t->WordID = wordId;
  t->weight = weight;
  return t;
}

// Builds a wildcard term from a plan string of letter-prefixed id lists. Each letter kept in
// planIds is appended to planTables, in the order planIds iterates. An empty idText leaves no ids,
// which the pattern-match and the no-statement cases rely on.
std::unique_ptr<CSearchTerm> Wild(const std::string& text, const std::string& idText) {
  auto t = std::make_unique<CSearchTerm>();
  t->text = text;
  t->wildcard = CSearchTerm::WildcardKindOf(text);
  t->SetPlanIds(idText);
  for (const auto& [letter, ids] : t->planIds) t->planTables += letter;
  return t;
}

// The query's wildcard counters are raised here by hand before AddTerm. A term whose first
// character is a wildcard also counts in leadingWildcardCt, which selects the
// one-statement-per-letter shape.
void AddWild(CSearchQuery& q, std::unique_ptr<CSearchTerm> t) {
  ++q.wildcardCt;
  if (t->wildcard == CSearchTerm::kLeadingWildcard) ++q.leadingWildcardCt;
  q.AddTerm(std::move(t));
}

// kSearchCache gives the bare FileID/score shape and kSearchNoCache the shape joined to Uri. The
// server flag picks the PostgreSQL dialect. maxRows 5000 is the LIMIT for plain words; wildcard
// statements show LIMIT 10000, twice this.
WordSqlArgs Args(int mode, bool server = false) {
  WordSqlArgs a;
  a.mode = mode;
  a.dialect = server ? &lwdb::PgDialect() : &lwdb::SqliteDialect();
  a.maxRows = 5000;
  return a;
}

// ComposeSearchSql reports through an out flag whether the caller must treat rows as distinct;
// only the wildcard test reads it.
std::string Sql(const CSearchQuery& q, const WordSqlArgs& a, bool* distinct = nullptr) {
  bool d = false;
  std::string sql = q.ComposeSearchSql(a, d);
  if (distinct) *distinct = d;
  return sql;
}

// The Uri columns that precede the score expression in every direct (no-cache) statement, spacing
// included exactly as composed.
const char* kDirectColumns = "SELECT U.FileID,U.ModGen,U.UriExtText,   U.PathID,U.SizeKB,U.Modified,ExternalID,U.IdxWords_SumCt,";

// The word's table is the partition named by its first letter, "b" for "budget". The direct shape
// adds Uri and ties C0.FileID to U.FileID before the word condition.
TEST(WordStatement, OneWordInBothModes) {
  CSearchQuery q;
  q.AddTerm(Word("budget", 4711));
  EXPECT_EQ(Sql(q, Args(kSearchCache)),
            "SELECT C0.FileID,(C0.UseCt)\r\nFROM  FtsWordCount_b C0\r\nWHERE C0.WordID=4711\r\nLIMIT 5000");
  EXPECT_EQ(Sql(q, Args(kSearchNoCache)), std::string(kDirectColumns) +
                                              "(C0.UseCt)\r\nFROM Uri AS U , FtsWordCount_b C0\r\n"
                                              "WHERE C0.FileID=U.FileID AND C0.WordID=4711\r\nLIMIT 5000");
}

// Each term gets the next alias Cn and the scores are summed. In cache mode later tables join on
// C0.FileID; in direct mode every table joins on U.FileID.
TEST(WordStatement, TwoWordsWithAWeight) {
  CSearchQuery q;
  q.AddTerm(Word("budget", 4711, 3));
  q.AddTerm(Word("report", 9001));
  EXPECT_EQ(Sql(q, Args(kSearchCache)),
            "SELECT C0.FileID,(C0.UseCt*3)+(C1.UseCt)\r\nFROM  FtsWordCount_b C0, FtsWordCount_r C1\r\n"
            "WHERE C0.WordID=4711\r\n AND C1.FileID=C0.FileID AND C1.WordID=9001\r\nLIMIT 5000");
  EXPECT_EQ(Sql(q, Args(kSearchNoCache)),
            std::string(kDirectColumns) +
                "(C0.UseCt*3)+(C1.UseCt)\r\nFROM Uri AS U , FtsWordCount_b C0, FtsWordCount_r C1\r\n"
                "WHERE C0.FileID=U.FileID AND C0.WordID=4711\r\n AND C1.FileID=U.FileID AND C1.WordID=9001\r\n"
                "LIMIT 5000");
  // The server counts in bigint: its smallint counts would overflow.
  EXPECT_EQ(Sql(q, Args(kSearchCache, true)).rfind("SELECT C0.FileID,(C0.UseCt::bigint*3)+(C1.UseCt::bigint)\r\n", 0),
            0u);
}

// A digit, a first byte above ASCII or a colon all send the word to partition "0", not to a letter
// table.
TEST(WordStatement, DigitsAndOtherFirstCharactersUsePartitionZero) {
  for (const char* word : {"2024", "0day", "\xE9t\xE9", ":noopen"}) {
    CSearchQuery q;
    q.AddTerm(Word(word, 5));
    EXPECT_NE(Sql(q, Args(kSearchCache)).find("FtsWordCount_0 C0"), std::string::npos) << word;
  }
}

// Several ids become one IN list, with the score taken as MAX and grouped by FileID, so a file
// matching three forms is still one row. The limit doubles from 5000 to 10000 and the distinct
// flag is set.
TEST(WordStatement, WildcardWithIdsIsOneRowPerFileWithTwiceTheRows) {
  CSearchQuery q;
  AddWild(q, Wild("budg*", "b4711,4712,4790;"));
  bool distinct = false;
  EXPECT_EQ(Sql(q, Args(kSearchCache), &distinct),
            "SELECT C0.FileID,MAX((C0.UseCt))\r\nFROM  FtsWordCount_b C0\r\n"
            "WHERE C0.FileID=C0.FileID AND C0.WordID IN(4711,4712,4790)\r\nGROUP BY C0.FileID\r\nLIMIT 10000");
  EXPECT_TRUE(distinct);
  // Conditions added later go before the grouping.
  const std::string sql = Sql(q, Args(kSearchCache));
  // LimitClauseAt points at the GROUP BY rather than at LIMIT, so a caller inserting conditions
  // there keeps them inside WHERE.
  EXPECT_EQ(sql.substr(searchsql::LimitClauseAt(sql)), "GROUP BY C0.FileID\r\nLIMIT 10000");
}

// With no ids, the word table is joined to ftsWord and WordText is matched by pattern. SQLite gets
// GLOB with "*", the server LIKE with "*" turned into "%".
TEST(WordStatement, WildcardOverItsLimitMatchesWordsByPattern) {
  CSearchQuery q;
  AddWild(q, Wild("budg*", ""));
  // Stored words are lower case: SQLite's GLOB (which the word index serves)
  // and PostgreSQL's LIKE find what a case-blind match would.
  EXPECT_EQ(Sql(q, Args(kSearchCache)),
            "SELECT C0.FileID,MAX((C0.UseCt))\r\nFROM  FtsWordCount_b C0, ftsWord W0\r\n"
            "WHERE C0.FileID=C0.FileID AND C0.WordID=W0.WordID AND W0.WordText GLOB 'budg*'\r\nGROUP BY C0.FileID\r\n"
            "LIMIT 10000");
  EXPECT_EQ(Sql(q, Args(kSearchCache, true)),
            "SELECT C0.FileID,MAX((C0.UseCt::bigint))\r\nFROM  FtsWordCount_b C0, ftsWord W0\r\n"
            "WHERE C0.FileID=C0.FileID AND C0.WordID=W0.WordID AND W0.WordText LIKE 'budg%'\r\nGROUP BY C0.FileID\r\n"
            "LIMIT 10000");
}

// An apostrophe is doubled both in a LIKE word pattern and in a path filter. On SQLite the path
// filter becomes a GLOB prefix ending in "*".
TEST(WordStatement, ApostrophesInPatternsAreDoubled) {
  CSearchQuery q;
  AddWild(q, Wild("o'br*", ""));
  std::string sql = Sql(q, Args(kSearchNoCache, true));
  EXPECT_NE(sql.find("W0.WordText LIKE 'o''br%'"), std::string::npos) << sql;
  WordSqlArgs a = Args(kSearchNoCache);
  a.pathFilter = "/home/o'neil/";
  CSearchQuery plain;
  plain.AddTerm(Word("budget", 1));
  sql = Sql(plain, a);
  EXPECT_NE(sql.find("P.Path GLOB '/home/o''neil/*'"), std::string::npos) << sql;
}

// A leading wildcard makes one grouped subselect per plan letter, aliased L0, L1, and joined by
// UNION. Grouping is by every Uri column, because the direct shape selects them all.
TEST(WordStatement, LeadingWildcardIsOneStatementPerLetter) {
  CSearchQuery q;
  AddWild(q, Wild("*dget", "b4711;m77,78;"));
  const std::string sql = Sql(q, Args(kSearchNoCache));
  const std::string arm =
      std::string(kDirectColumns) +
      "MAX((C0.UseCt))\r\nFROM Uri AS U , FtsWordCount_%c C0\r\nWHERE C0.FileID=U.FileID  AND C0.WordID IN(%s)\r\n"
      "GROUP BY U.FileID,U.ModGen,U.UriExtText,U.PathID,U.SizeKB,U.Modified,ExternalID,U.IdxWords_SumCt\r\nLIMIT 10000";
  // 512 bytes hold one arm with its letter and id list substituted.
  char b[512], m[512];
  snprintf(b, sizeof b, arm.c_str(), 'b', "4711");
  snprintf(m, sizeof m, arm.c_str(), 'm', "77,78");
  EXPECT_EQ(sql, std::string("SELECT * FROM (") + b + ") AS L0\r\nUNION\r\nSELECT * FROM (" + m + ") AS L1");

  // One letter needs no UNION; no letters, no statement.
  CSearchQuery one;
  AddWild(one, Wild("*dget", "b4711;"));
  EXPECT_EQ(Sql(one, Args(kSearchNoCache)).rfind("SELECT U.FileID", 0), 0u);
  CSearchQuery none;
  AddWild(none, Wild("*zzq", ""));
  EXPECT_EQ(Sql(none, Args(kSearchNoCache)), "");
}

TEST(WordStatement, FileTypeTermAddsAConditionAndNoTable) {
  CSearchQuery q;
  auto type = Word(":pdf", -1);
  type->FtsAppID = 1000;
  q.AddTerm(std::move(type));
  q.AddTerm(Word("budget", 4711));
  q.fileTypeTerm = true;
  EXPECT_EQ(Sql(q, Args(kSearchNoCache)),
            std::string(kDirectColumns) +
                "(1)+(C1.UseCt)\r\nFROM Uri AS U , FtsWordCount_b C1\r\n"
                "WHERE U.FtsAppID=1000\r\n AND C1.FileID=U.FileID AND C1.WordID=4711\r\nLIMIT 5000");
}

// On the server, the path filter joins Path AS P on PathID and matches a LIKE prefix with a
// backslash ESCAPE. nameClause is appended after "U.UriExtText ", extraClause is appended
// verbatim, and LIMIT stays last.
TEST(WordStatement, FiltersFollowTheConditions) {
  CSearchQuery q;
  q.AddTerm(Word("budget", 4711));
  WordSqlArgs a = Args(kSearchNoCache, true);
  a.pathFilter = "/work/";
  a.nameClause = "ILIKE'report%.doc' ";
  a.extraClause = " AND U.FileID IN(101,205) ";
  EXPECT_EQ(Sql(q, a), std::string(kDirectColumns) +
                           "(C0.UseCt::bigint)\r\nFROM Uri AS U , FtsWordCount_b C0,Path AS P \r\n"
                           "WHERE C0.FileID=U.FileID AND C0.WordID=4711\r\n"
                           " AND P.PathID=U.PathID AND P.Path LIKE '/work/%' ESCAPE '\\' AND U.UriExtText "
                           "ILIKE'report%.doc'  AND U.FileID IN(101,205) \r\nLIMIT 5000");
  // Without grouping, LimitClauseAt is the offset of the closing "LIMIT 5000".
  EXPECT_EQ(searchsql::LimitClauseAt(Sql(q, a)), Sql(q, a).size() - std::string("LIMIT 5000").size());
}

// Each ';'-ended entry is a letter followed by a comma list. A letter with no ids, like "0",
// yields nullptr, just as an absent letter does.
TEST(SearchTerm, PlanIdsSplitIntoLetters) {
  CSearchTerm t;
  t.SetPlanIds("a4711,4712;b9001;0;#101,205;");
  ASSERT_NE(t.IdsFor('a'), nullptr);
  EXPECT_EQ(*t.IdsFor('a'), "4711,4712");
  EXPECT_EQ(*t.IdsFor('b'), "9001");
  EXPECT_EQ(t.IdsFor('0'), nullptr);  // a letter without ids
  EXPECT_EQ(*t.IdsFor('#'), "101,205");
  EXPECT_EQ(t.IdsFor('z'), nullptr);
}

// ToLike maps "*" to "%" and "?" to "_", and a run of "**" collapses to one "%". LikeToGlob maps
// back. WildcardKindOf reports leading only when the first character is a wildcard.
TEST(SearchTerm, LikeConversion) {
  EXPECT_EQ(searchtext::ToLike("budg*"), "budg%");
  EXPECT_EQ(searchtext::ToLike("b?dg**t"), "b_dg%t");
  EXPECT_EQ(searchtext::LikeToGlob("_u%"), "?u*");
  EXPECT_EQ(CSearchTerm::WildcardKindOf("budget"), CSearchTerm::kNoWildcard);
  EXPECT_EQ(CSearchTerm::WildcardKindOf("bu?get"), CSearchTerm::kWildcard);
  EXPECT_EQ(CSearchTerm::WildcardKindOf("?udget"), CSearchTerm::kLeadingWildcard);
}

}  // namespace
