// Searches end to end on both engines: a small tree indexed by the real
// indexer, then Compile and QueryIndex as the search screen runs them; the
// rows listed must be exactly the files that hold the words.
#include <regex>

#include "SearchFixture.h"

namespace searchtest {
namespace {

class QueryIndexTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    if (HasFatalFailure()) return;
    Add("docs/budget-report.txt", "Annual budget report for the finance team. The budget grows.");
    Add("docs/budget-notes.txt", "Travel expenses and annual budgets.");
    Add("docs/midget.txt", "the midget car race");
    Add("docs/fidget.txt", "fidget spinner");
    Add("docs/o'brien.txt", "letter to o'brien about the budget");
    Add("misc/report.txt", "weekly report without money words");
    Add("misc/budget-plan.pdf", "not really a pdf", FTI_PDF);
    Add("misc/plan.pdf", "not a pdf either", FTI_PDF);
    Add("code/main.cpp", "int main() { return budgetCalc(); }");
    Add("numbers/2024-figures.txt", "apples");
  }

  static Names Set(std::initializer_list<const char*> names) { return Names(names.begin(), names.end()); }
};

const Names kBudget = {"docs/budget-report.txt", "docs/budget-notes.txt", "docs/o'brien.txt", "misc/budget-plan.pdf"};

struct WordCase {
  const char* text;
  Names expected;
};

TEST_P(QueryIndexTest, WordSearchesFindExactlyTheFilesHoldingTheWords) {
  Names budgPrefix = kBudget;
  budgPrefix.insert("code/main.cpp");
  Names dget = kBudget;
  dget.insert({"docs/midget.txt", "docs/fidget.txt"});
  const WordCase cases[] = {
      {"budget", kBudget},
      {"-Budget", kBudget},
      {"budget report", Set({"docs/budget-report.txt"})},
      {"budget^3 annual^0", Set({"docs/budget-report.txt", "docs/budget-notes.txt"})},
      {"budg*", budgPrefix},          // trailing wildcard: a plan with ids
      {"b*dget", kBudget},            // inner wildcards
      {"b?dget", kBudget},
      {"*dget", dget},                // leading wildcard: one statement per letter
      {"*dget budget", kBudget},
      {":pdf budget", Set({"misc/budget-plan.pdf"})},
      {":pdf", Set({"misc/budget-plan.pdf", "misc/plan.pdf"})},
      {"2024", Set({"numbers/2024-figures.txt"})},
      {"o'brien", Set({"docs/o'brien.txt"})},
      {"o'br*", Set({"docs/o'brien.txt"})},
      {"zzqunknown", {}},
      {"budget zzqunknown", {}},
      {"zzq*", {}},
      {"*zzq", {}},
      // Letters outside the word classes leave no word: nothing is found,
      // not every file.
      {"\xD0\xBF\xD0\xB0\xD0\xBA\xD0\xB5\xD1\x82", {}},                  // a Russian word
      {"\"\xE3\x83\x91\xE3\x83\x83\xE3\x82\xB1\"", {}},                  // a Japanese phrase
  };
  for (const WordCase& c : cases) {
    for (bool cache : {true, false}) {
      Filters f;
      f.srchCache = cache;
      const Outcome out = Search(c.text, f);
      EXPECT_EQ(out.status, kSearchCompleted) << c.text;
      EXPECT_EQ(out.names, c.expected) << c.text << (cache ? " (SrchCache on)" : " (SrchCache off)") << "\n" << out.sql;
      EXPECT_EQ(out.rows.size(), out.names.size()) << c.text << ": a file listed twice";
    }
  }
}

TEST_P(QueryIndexTest, CachedModeOnlyForAPlainWordSearch) {
  Outcome out = Search("budget");
  EXPECT_EQ(out.mode, kSearchCache);
  EXPECT_STREQ(engine_.GetEngineModeName(), "SearchCache");
  EXPECT_EQ(out.sql.find("Uri"), std::string::npos) << out.sql;

  Filters noCache;
  noCache.srchCache = false;
  EXPECT_EQ(Search("budget", noCache).mode, kSearchNoCache);
  Filters path;
  path.path = "docs";
  EXPECT_EQ(Search("budget", path).mode, kSearchNoCache);
  Filters name;
  name.name = "budget*";
  EXPECT_EQ(Search("budget", name).mode, kSearchNoCache);
  EXPECT_EQ(Search("*dget").mode, kSearchNoCache);
  EXPECT_EQ(Search(":pdf budget").mode, kSearchNoCache);
  EXPECT_EQ(Search("budg*").mode, kSearchCache);
  EXPECT_TRUE(engine_.IsDistinct());
}

TEST_P(QueryIndexTest, CachedSearchReadsUriOnlyForRowsNotCachedYet) {
  log_->EnableSqlLog();
  const int fills = list_.Get_CacheFillCount();
  Search("budget");
  const std::string first = NewSqlLog();
  EXPECT_NE(first.find(", URI U "), std::string::npos) << first;
  // A server reads the Uri columns of a one-word search's first rows in the
  // same exchange as the search, so the list has nothing left to fill.
  EXPECT_EQ(list_.Get_CacheFillCount() - fills, IsSqlite() ? 1 : 0);
  const Outcome again = Search("budget");
  EXPECT_EQ(again.names, kBudget);
  const std::string second = NewSqlLog();
  EXPECT_EQ(list_.Get_CacheFillCount() - fills, IsSqlite() ? 1 : 0);
  // A word searched before has its rows cached: nothing is read ahead.
  EXPECT_EQ(second.find("URI U"), std::string::npos) << second;
  EXPECT_EQ(second.find("FROM Uri"), std::string::npos) << second;
  // Two words join their partitions: their new rows are filled after the
  // search on both engines.
  EXPECT_EQ(Search("weekly report").names, Set({"misc/report.txt"}));
  EXPECT_EQ(list_.Get_CacheFillCount() - fills, IsSqlite() ? 2 : 1);
}

TEST_P(QueryIndexTest, RowsBeyondThoseReadWithTheSearchAreFilledAfterIt) {
  const int many = CSearchEngine::kPrefillRows + 30;
  Names expected;
  for (int i = 0; i < many; ++i) {
    const std::string rel = StrFormat("many/f%03d.txt", i);
    Add(rel, "ledger entries");
    expected.insert(rel);
  }
  // The first search fills what the read-ahead left; the second finds
  // every row cached.
  for (int round = 0; round < 2; ++round) {
    const Outcome out = Search("ledger");
    EXPECT_EQ(out.rows.size(), expected.size()) << "round " << round;
    EXPECT_EQ(out.names, expected) << "round " << round;
  }
}

struct FilterCase {
  const char* text;
  const char* name;
  const char* path;
  Names expected;
  const char* sqlHas;  // a piece the statement must hold, or null
  // The piece on the server, where its trigram index of names finds most
  // patterns without a plan; null: the same as sqlHas.
  const char* serverHas = nullptr;
};

TEST_P(QueryIndexTest, NamePatternsAndFolderFilters) {
  const FilterCase cases[] = {
      // Patterns expanded to FileIDs through their plans.
      {"", "*.pdf", "", Set({"misc/budget-plan.pdf", "misc/plan.pdf"}), "F.FileID IN(", "F.ExtID IN("},
      {"", "*.PDF", "", Set({"misc/budget-plan.pdf", "misc/plan.pdf"}), "F.FileID IN(", "F.ExtID IN("},
      {"", "budget*", "", Set({"docs/budget-report.txt", "docs/budget-notes.txt", "misc/budget-plan.pdf"}),
       "F.FileID IN(", "F.UriExtText ILIKE 'budget%'"},
      {"annual", "budget*", "", Set({"docs/budget-report.txt", "docs/budget-notes.txt"}), "U.FileID IN(",
       "U.UriExtText ILIKE 'budget%'"},
      {"", "O'BRIEN*", "", Set({"docs/o'brien.txt"}), nullptr},
      {"", "o'brien.txt", "", Set({"docs/o'brien.txt"}), nullptr},
      {"", "nothing*.zzq", "", {}, nullptr},
      // Folder filters.
      {"budget", "", "docs", Set({"docs/budget-report.txt", "docs/budget-notes.txt", "docs/o'brien.txt"}),
       "P.PathID=U.PathID"},
      {"budget", "", "d?c*", Set({"docs/budget-report.txt", "docs/budget-notes.txt", "docs/o'brien.txt"}), nullptr},
      {"", "", "misc", Set({"misc/report.txt", "misc/budget-plan.pdf", "misc/plan.pdf"}), "P.PathID=F.PathID"},
      {"", "*.pdf", "misc", Set({"misc/budget-plan.pdf", "misc/plan.pdf"}), nullptr},
      {"report", "", "misc", Set({"misc/report.txt"}), nullptr},
  };
  for (const FilterCase& c : cases) {
    for (bool cache : {true, false}) {
      Filters f;
      f.name = c.name;
      f.path = c.path;
      f.srchCache = cache;
      const Outcome out = Search(c.text, f);
      const std::string label = std::string("text '") + c.text + "' name '" + c.name + "' path '" + c.path + "'" +
                                (cache ? " (SrchCache on)" : " (SrchCache off)");
      EXPECT_EQ(out.status, kSearchCompleted) << label;
      EXPECT_EQ(out.names, c.expected) << label << "\n" << out.sql;
      const char* has = !IsSqlite() && c.serverHas ? c.serverHas : c.sqlHas;
      if (has && cache) {
        EXPECT_NE(out.sql.find(has), std::string::npos) << label << "\n" << out.sql;
      }
    }
  }
}

TEST_P(QueryIndexTest, NamePatternsTellLiteralSignsFromWildcardsAndIgnoreCase) {
  for (const char* name : {"my_report.txt", "my-report.txt", "Report.DOC.txt", "report.doc", "100%.txt", "1000.txt",
                           "a\\b.txt"})
    Add(std::string("n/") + name, "plain");
  // In this order: a plan made for one pattern must never answer another
  // that looks the same once converted ("my?report.txt", "my_report.txt").
  const std::pair<const char*, Names> cases[] = {
      {"my?report.txt", Set({"n/my_report.txt", "n/my-report.txt"})},
      {"my_report.txt", Set({"n/my_report.txt"})},
      {"MY_REPORT.TXT", Set({"n/my_report.txt"})},
      {"my*", Set({"n/my_report.txt", "n/my-report.txt"})},
      {"my%", {}},
      {"my_*", Set({"n/my_report.txt"})},
      {"REPORT.DOC", Set({"n/report.doc"})},
      {"report*", Set({"misc/report.txt", "n/Report.DOC.txt", "n/report.doc"})},
      {"100%.txt", Set({"n/100%.txt"})},
      {"100?.txt", Set({"n/100%.txt", "n/1000.txt"})},
      {"a\\b.txt", Set({"n/a\\b.txt"})},
      {"A?B*", Set({"n/a\\b.txt"})},
  };
  for (bool cache : {true, false}) {
    for (const auto& [pattern, expected] : cases) {
      Filters f;
      f.name = pattern;
      f.srchCache = cache;
      const Outcome out = Search("", f);
      EXPECT_EQ(out.status, kSearchCompleted) << pattern;
      EXPECT_EQ(out.names, expected) << pattern << (cache ? " (SrchCache on)\n" : " (SrchCache off)\n") << out.sql;
    }
  }
}

// The folder filter is a literal prefix: "_" and "%" are characters of the
// name, and letter case tells folders apart, as on the disk.
TEST_P(QueryIndexTest, FolderFiltersAreLiteralAndTellCaseApart) {
  for (const char* rel : {"my_docs/a.txt", "myXdocs/b.txt", "MY_DOCS/c.txt", "100%/d.txt", "1000/e.txt",
                          "br[a]ck/f.txt", "brack/g.txt", "back\\slash/h.txt", "backXslash/i.txt"})
    Add(rel, "lantern");
  const struct {
    const char* path;
    Names expected;
  } cases[] = {
      {"my_docs", {"my_docs/a.txt"}},
      {"MY_DOCS", {"MY_DOCS/c.txt"}},
      {"my%", {}},
      {"100%", {"100%/d.txt"}},
      {"br[a]ck", {"br[a]ck/f.txt"}},
      {"back\\slash", {"back\\slash/h.txt"}},
      {"my?docs", {"my_docs/a.txt", "myXdocs/b.txt"}},  // typed wildcards stay wildcards
  };
  for (const auto& c : cases) {
    for (bool cache : {true, false}) {
      for (const char* text : {"lantern", ""}) {
        Filters f;
        f.srchCache = cache;
        f.path = c.path;
        const Outcome out = Search(text, f);
        EXPECT_EQ(out.status, kSearchCompleted) << c.path;
        EXPECT_EQ(out.names, c.expected) << c.path << " text '" << text << "'\n" << out.sql;
      }
    }
  }
}

// Long searches: up to the join limit they run, beyond it they are refused
// with the limit named and no statement shown; a long pasted phrase runs on
// a part of its words and the phrase check does the rest.
TEST_P(QueryIndexTest, LongSearchesRunOrAreRefusedWithTheLimit) {
  auto word = [](int i) {
    std::string w = "zq";
    for (int k = 0; k < 3; ++k, i /= 26) w += static_cast<char>('a' + i % 26);
    return w;
  };
  auto words = [&](int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i) text += word(i) + " ";
    return text;
  };
  Add("long/all.txt", words(0, 80));
  Add("long/shuffled.txt", words(1, 69) + words(0, 1));  // the phrase's words, not in its order
  const struct {
    int count;
    bool runs;
  } cases[] = {{62, true}, {63, false}, {64, false}, {300, false}, {2000, false}};
  for (const auto& c : cases) {
    const Outcome out = Search(words(0, c.count));
    if (c.runs) {
      EXPECT_EQ(out.status, kSearchCompleted) << c.count << " " << out.error;
      EXPECT_EQ(out.names, Names({"long/all.txt", "long/shuffled.txt"})) << c.count;
    } else {
      EXPECT_EQ(out.status, kSearchFailed) << c.count;
      EXPECT_NE(out.error.find("at most 62 plain words"), std::string::npos) << c.count << " " << out.error;
      EXPECT_EQ(out.error.find("SELECT"), std::string::npos) << out.error;
    }
  }
  const Outcome phrase = Search("\"" + words(0, 70) + "\"");
  EXPECT_EQ(phrase.status, kSearchCompleted) << phrase.error;
  EXPECT_EQ(phrase.names, Names({"long/all.txt"}));
}

TEST_P(QueryIndexTest, DomainFilterKeepsTheGroupsExtensions) {
  const std::vector<unsigned> pdf = {static_cast<unsigned>(ExtIdOf(".pdf"))};
  Filters f;
  f.domain = &pdf;
  Outcome out = Search("budget", f);
  EXPECT_EQ(out.names, Set({"misc/budget-plan.pdf"})) << out.sql;
  EXPECT_EQ(out.mode, kSearchNoCache);
  EXPECT_NE(out.sql.find(StrFormat(" AND U.ExtID IN(%u) ", pdf[0])), std::string::npos) << out.sql;
  out = Search("", f);
  EXPECT_EQ(out.names, Set({"misc/budget-plan.pdf", "misc/plan.pdf"})) << out.sql;
}

TEST_P(QueryIndexTest, OnlyCommonWordsRunTheNameOnlyStatement) {
  Filters f;
  f.maxRows = 500;
  const Outcome out = Search("the of a", f);
  EXPECT_EQ(out.status, kSearchCompleted);
  EXPECT_EQ(out.description, "], These common words were omitted [the of a]");
  EXPECT_EQ(out.names.size(), 10u);
  EXPECT_EQ(out.sql, "SELECT F.FileID,F.ModGen,F.UriExtText,F.PathID,F.SizeKB,F.Modified,ExternalID FROM Uri AS F  LIMIT 500");
  EXPECT_EQ(engine_.GetRowsReturned(), 10);
}

TEST_P(QueryIndexTest, ApostrophesInNamesAndFoldersNeverBreakTheStatement) {
  Add("it's here/o'neil's notes.txt", "budget");
  const Names expected = {"it's here/o'neil's notes.txt"};
  for (bool cache : {true, false}) {
    Filters f;
    f.srchCache = cache;
    f.path = "it's here";
    EXPECT_EQ(Search("budget", f).names, expected);
    f.path.clear();
    f.name = "o'neil's*";
    EXPECT_EQ(Search("budget", f).names, expected);
    EXPECT_EQ(Search("", f).names, expected);
    f.name = "o'neil's notes.txt";
    EXPECT_EQ(Search("", f).names, expected);
    EXPECT_EQ(Search("o'neil's", {}).names, expected);
    EXPECT_EQ(Search("o'nei*", {}).names, expected);
  }
}

TEST_P(QueryIndexTest, TimingAndSpeed) {
  const Outcome out = Search("budget");
  ASSERT_EQ(out.status, kSearchCompleted);
  EXPECT_GT(engine_.GetTotalMsec(), 0.0);
  EXPECT_DOUBLE_EQ(engine_.GetSeconds(), engine_.GetTotalMsec() * 0.001);
  EXPECT_EQ(engine_.GetFilesSearched(), 10);
  EXPECT_FALSE(engine_.GetFilesPerSec().empty());
  EXPECT_EQ(engine_.GetRowsReturned(), 4);
}

TEST_P(QueryIndexTest, NothingToSearchWithFails) {
  SearchRequest req;
  req.query = &query_;
  req.rs = &rs_;
  EXPECT_EQ(engine_.QueryIndex(req), kSearchFailed);  // no log manager
  CSearchEngine bare;
  req.log = log_.get();
  EXPECT_EQ(bare.QueryIndex(req), kSearchFailed);  // no database nor list
}

TEST_P(QueryIndexTest, ExtensionCountsOfTheRows) {
  Search("budget");
  int txt = 0, pdf = 0;
  EXPECT_TRUE(extCounts_.Lookup(".txt", txt));
  EXPECT_TRUE(extCounts_.Lookup(".pdf", pdf));
  EXPECT_EQ(txt, 3);
  EXPECT_EQ(pdf, 1);
}

// The engine's plans of the word statements on SQLite: every table is
// reached through a key or an index, none is read whole. (PostgreSQL
// rightly reads tables of a few rows whole, so its plans tell nothing here.)
class SqlitePlanTest : public QueryIndexTest {};

TEST_P(SqlitePlanTest, WordStatementsUseTheIndexes) {
  std::vector<std::string> statements;
  Filters noCache;
  noCache.srchCache = false;
  Filters path;
  path.path = "docs";
  Filters name;
  name.name = "budget*";
  for (const char* text : {"budget", "budget report", "budg*", "*dget", ":pdf budget"}) {
    statements.push_back(Search(text).sql);
    statements.push_back(Search(text, noCache).sql);
  }
  statements.push_back(Search("budget", path).sql);
  statements.push_back(Search("annual", name).sql);
  // A name pattern without a plan goes through the trigram index of names.
  Filters noPlan;
  noPlan.srchCache = false;
  noPlan.name = "*udget*";
  statements.push_back(Search("", noPlan).sql);
  statements.push_back(Search("annual", noPlan).sql);
  // A wildcard over its limit: the words are matched by pattern.
  CSearchQuery over;
  auto term = std::make_unique<CSearchTerm>();
  term->text = "budg*";
  term->wildcard = CSearchTerm::kWildcard;
  over.AddTerm(std::move(term));
  over.wildcardCt = 1;
  bool distinct = false;
  for (int mode : {kSearchCache, kSearchNoCache}) {
    WordSqlArgs a;
    a.mode = mode;
    statements.push_back(over.ComposeSearchSql(a, distinct));
  }

  for (const std::string& sql : statements) {
    MAdoRec rs;
    ASSERT_TRUE(db_.OpenRec("EXPLAIN QUERY PLAN " + sql, rs, Report::kSilent)) << sql;
    std::string plan;
    for (; !rs.IsEOF(); rs.GoNext()) plan += rs.Get_s(rs.GetColCt() - 1) + "\n";
    // Only the derived tables of a UNION (L0, L1, ...) and the trigram
    // index's own search may be walked.
    for (size_t at = plan.find("SCAN "); at != std::string::npos; at = plan.find("SCAN ", at + 1))
      EXPECT_TRUE(plan.compare(at + 5, 1, "L") == 0 || plan.compare(at + 5, 21, "UriName VIRTUAL TABLE") == 0)
          << sql << "\n" << plan;
  }
  // The files of a word and their counts come from the word index alone,
  // without a look-up in the partition per file.
  for (const Filters& f : {Filters{}, noCache}) {
    const std::string sql = Search("budget", f).sql;
    MAdoRec rs;
    ASSERT_TRUE(db_.OpenRec("EXPLAIN QUERY PLAN " + sql, rs, Report::kSilent)) << sql;
    std::string plan;
    for (; !rs.IsEOF(); rs.GoNext()) plan += rs.Get_s(rs.GetColCt() - 1) + "\n";
    EXPECT_NE(plan.find("COVERING INDEX IDX_ftsWordCount_WordID_b"), std::string::npos) << sql << "\n" << plan;
  }
  // Two words: the files of one are looked up in the other's word index,
  // never in its partition (whose pages lie all over the file).
  for (const Filters& f : {Filters{}, noCache}) {
    const std::string sql = Search("budget report", f).sql;
    MAdoRec rs;
    ASSERT_TRUE(db_.OpenRec("EXPLAIN QUERY PLAN " + sql, rs, Report::kSilent)) << sql;
    std::string plan;
    for (; !rs.IsEOF(); rs.GoNext()) plan += rs.Get_s(rs.GetColCt() - 1) + "\n";
    EXPECT_NE(plan.find("COVERING INDEX IDX_ftsWordCount_WordID_b"), std::string::npos) << sql << "\n" << plan;
    EXPECT_NE(plan.find("COVERING INDEX IDX_ftsWordCount_WordID_r"), std::string::npos) << sql << "\n" << plan;
    EXPECT_NE(plan.find("(WordID=? AND FileID=?)"), std::string::npos) << sql << "\n" << plan;
  }
}

// The same on PostgreSQL, with sequential scans priced out (a table of a
// few rows is rightly read whole otherwise): word prefixes must be served
// by the words' pattern index, other word and name patterns by the trigram
// indexes, so that a large index never reads FtsWord or Uri whole for them.
class PgPatternPlanTest : public QueryIndexTest {};

TEST_P(PgPatternPlanTest, PatternsAreServedByIndexes) {
  ASSERT_TRUE(db_.Exec_NoRowCt("SET enable_seqscan=off"));
  log_->EnableSqlLog();
  NewSqlLog();
  std::vector<std::string> statements;
  Filters plan;
  plan.name = "*udget*";
  Filters noPlan = plan;
  noPlan.srchCache = false;
  for (const char* text : {"budg*", "*dget", "b*dget"}) statements.push_back(Search(text).sql);
  statements.push_back(Search("", plan).sql);
  statements.push_back(Search("", noPlan).sql);
  statements.push_back(Search("annual", noPlan).sql);
  CSearchQuery over;  // a wildcard over its limit: words matched by pattern
  auto term = std::make_unique<CSearchTerm>();
  term->text = "budg*";
  term->wildcard = CSearchTerm::kWildcard;
  over.AddTerm(std::move(term));
  over.wildcardCt = 1;
  bool distinct = false;
  WordSqlArgs a;
  a.dialect = &lwdb::PgDialect();
  statements.push_back(over.ComposeSearchSql(a, distinct));
  // A leading wildcard over its limit: its partitions' words matched by
  // pattern inside one derived table.
  CSearchQuery overLeading;
  auto lead = std::make_unique<CSearchTerm>();
  lead->text = "*dget";
  lead->wildcard = CSearchTerm::kLeadingWildcard;
  lead->planTables = "ab";
  overLeading.AddTerm(std::move(lead));
  overLeading.wildcardCt = 1;
  overLeading.leadingWildcardCt = 1;
  statements.push_back(overLeading.ComposeSearchSql(a, distinct));
  EXPECT_NE(statements.back().find("W.WordText LIKE '%dget'"), std::string::npos) << statements.back();
  // The expansions the plans ran.
  const std::string log = NewSqlLog();
  int expansions = 0;
  for (size_t at = 0; (at = log.find("() [SELECT ", at)) != std::string::npos; ++at) {
    const size_t end = log.find("]\n", at);
    const std::string sql = log.substr(at + 4, end - at - 4);
    if (sql.find("LIKE") == std::string::npos) continue;
    statements.push_back(sql);
    ++expansions;
  }
  EXPECT_GE(expansions, 4) << log;

  // A statement whose only condition is the pattern must reach its rows
  // through a pattern index (not through a walk of the key that filters
  // every row); the others must not walk the tables either.
  const std::regex wholeTable("Seq Scan on (uri|ftsword)\\b");
  const std::regex patternIndex("idx_(uri_uriexttext_trgm|ftsword_wordtext_trgm|ftsword_wordtext_pattern)");
  int patternOnly = 0;
  for (const std::string& sql : statements) {
    MAdoRec rs;
    ASSERT_TRUE(db_.OpenRec("EXPLAIN " + sql, rs, Report::kSilent)) << sql << "\n" << db_.LastStatus().message();
    std::string text;
    for (; !rs.IsEOF(); rs.GoNext()) text += rs.Get_s(0) + "\n";
    EXPECT_FALSE(std::regex_search(text, wholeTable)) << sql << "\n" << text;
    if (sql.find("LIKE") != std::string::npos &&
        (sql.find("FROM FtsWord WHERE") != std::string::npos || sql.find("FROM Uri WHERE") != std::string::npos ||
         sql.find("FROM Uri AS F WHERE F.UriExtText") != std::string::npos)) {
      ++patternOnly;
      EXPECT_TRUE(std::regex_search(text, patternIndex)) << sql << "\n" << text;
    }
  }
  EXPECT_GE(patternOnly, 5);
}

// On the server too the files of a word and their counts come from its
// word index alone once the table's pages are known to be visible (as the
// compaction's VACUUM leaves them), and two words merge their files in the
// index's order: a look-up in the partition per file reads pages all over it.
TEST_P(PgPatternPlanTest, WordsAreReadFromTheirWordIndexAlone) {
  ASSERT_TRUE(db_.Exec_NoRowCt("VACUUM ANALYZE"));
  ASSERT_TRUE(db_.Exec_NoRowCt("SET enable_seqscan=off"));
  Filters noCache;
  noCache.srchCache = false;
  const std::regex partitionRead("(Index Scan using \\S+|Bitmap Heap Scan) on ftswordcount_");
  for (const char* text : {"budget", "budget report"}) {
    for (const Filters& f : {Filters{}, noCache}) {
      const std::string sql = Search(text, f).sql;
      MAdoRec rs;
      ASSERT_TRUE(db_.OpenRec("EXPLAIN " + sql, rs, Report::kSilent)) << sql << "\n" << db_.LastStatus().message();
      std::string plan;
      for (; !rs.IsEOF(); rs.GoNext()) plan += rs.Get_s(0) + "\n";
      EXPECT_NE(plan.find("Index Only Scan using idx_ftswordcount_wordid_b"), std::string::npos) << sql << "\n" << plan;
      EXPECT_FALSE(std::regex_search(plan, partitionRead)) << sql << "\n" << plan;
    }
  }
}

LW_BOTH_ENGINES(QueryIndexTest);
INSTANTIATE_TEST_SUITE_P(Engines, SqlitePlanTest, ::testing::Values(testdb::Engine::kSqlite), testdb::EngineNamer());
INSTANTIATE_TEST_SUITE_P(Engines, PgPatternPlanTest, ::testing::Values(testdb::Engine::kPostgres),
                         testdb::EngineNamer());

}  // namespace
}  // namespace searchtest
