// Plans of wildcard words and file-name patterns on both engines: stored
// on first use, reused while the index has not grown, refreshed with only
// the new words or files, over their limits, split over PlanIds and
// PlanIds2, and two processes storing the same key.
#include "db/NameIndex.h"
#include "SearchFixture.h"

namespace searchtest {
namespace {

struct PlanRow {
  bool found = false;
  int checksum = 0, durFull = 0, durIncremental = 0, complexity = 0;
  std::string tables, ids, ids2;
};

class PlanTest : public SearchTest {
 protected:
  PlanRow Row(const std::string& key) {
    PlanRow r;
    MAdoRec rs;
    db_.Prep_Set_s(50, key);
    EXPECT_TRUE(db_.OpenRec("SELECT CompileChecksum,CompileDurFull,CompileDurIncremental,PlanTables,PlanComplexity,"
                            "PlanIds,PlanIds2 FROM FtsQueryPlan WHERE WildCard=?",
                            rs, Report::kSilent));
    if (rs.IsEOF()) return r;
    r.found = true;
    r.checksum = rs.Get_i(0);
    r.durFull = rs.Get_i(1);
    r.durIncremental = rs.Get_i(2);
    r.tables = rs.Get_s(3);
    r.complexity = rs.Get_i(4);
    r.ids = rs.Get_s(5);
    r.ids2 = rs.Get_s(6);
    return r;
  }
  int WordId(const std::string& word) {
    db_.Prep_Set_s(48, word);
    int id = -1;
    EXPECT_TRUE(db_.QueryOneInt("SELECT WordID FROM FtsWord WHERE WordText=?", id, Report::kSilent)) << word;
    return id;
  }
  static std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
      out.push_back(list.substr(start, comma - start));
    out.push_back(list.substr(start));
    return out;
  }
  int MaxWordId() { return Int("SELECT MAX(WordID) FROM FtsWord"); }
  // Words "<prefix>0000".."<prefix>n-1" (with `suffix`) in one text.
  static std::string Numbered(const char* prefix, int n, const char* suffix = "") {
    std::string text;
    for (int i = 0; i < n; ++i) text += StrFormat("%s%04d%s ", prefix, i, suffix);
    return text;
  }
  // A server's trigram index of names finds the files of most patterns
  // without a plan; without that index name patterns go through plans on
  // both engines.
  void PlanNamesOnEitherEngine() {
    if (IsSqlite()) return;
    nameindex::Drop(db_);
    engine_.SetDatabase(&db_);
  }
};

TEST_P(PlanTest, StoredOnFirstUseAndReusedWhileTheIndexHasNotGrown) {
  Add("a.txt", "budget budgets budgeting budgetary");
  Search("budg*");
  const PlanRow row = Row("budg%");
  ASSERT_TRUE(row.found);
  EXPECT_EQ(row.complexity, 4);
  EXPECT_EQ(row.tables, "b");
  // "b" and the four ids (in the order the engine read them) and ";".
  ASSERT_GE(row.ids.size(), 3u);
  EXPECT_EQ(row.ids.front(), 'b');
  EXPECT_EQ(row.ids.back(), ';');
  std::set<int> ids;
  for (const std::string& id : Split(row.ids.substr(1, row.ids.size() - 2))) ids.insert(std::stoi(id));
  EXPECT_EQ(ids, (std::set<int>{WordId("budget"), WordId("budgets"), WordId("budgeting"), WordId("budgetary")}));
  EXPECT_EQ(row.ids2, "");
  EXPECT_EQ(row.durIncremental, 0);
  EXPECT_EQ(row.checksum, MaxWordId());
  EXPECT_EQ(engine_.GetPlans().GetExpansionCt(), 1);

  // Again: nothing is read for the plan, in this engine or a new one.
  log_->EnableSqlLog();
  NewSqlLog();
  EXPECT_EQ(Search("budg*").names, Names{"a.txt"});
  EXPECT_EQ(engine_.GetPlans().GetExpansionCt(), 1);
  CSearchEngine fresh;
  fresh.SetDatabase(&db_);
  CSearchQuery q;
  std::string description;
  fresh.Compile(q, "budg*", false, description);
  EXPECT_EQ(fresh.GetPlans().GetExpansionCt(), 0);
  ASSERT_EQ(q.GetTermCt(), 1);
  EXPECT_EQ(q.Terms()[0]->planTables, "b");
  EXPECT_NE(q.Terms()[0]->IdsFor('b'), nullptr);
  // A server is asked for the expansion in the look-up's own round trip,
  // on the condition that no plan is stored; on SQLite it is not asked.
  const std::string log = NewSqlLog();
  const size_t expansion = log.find("FROM FtsWord WHERE WordText");
  if (IsSqlite()) {
    EXPECT_EQ(expansion, std::string::npos) << log;
  } else {
    ASSERT_NE(expansion, std::string::npos) << log;
    EXPECT_NE(log.find("NOT EXISTS (SELECT 1 FROM FtsQueryPlan WHERE Wildcard='budg%')", expansion), std::string::npos)
        << log;
  }
}

TEST_P(PlanTest, NewWordsAreAddedIncrementally) {
  Add("a.txt", "budget budgets");
  Search("budg*");
  const PlanRow before = Row("budg%");
  Add("b.txt", "budgeted unrelated");
  engine_.IndexChanged();
  log_->EnableSqlLog();
  NewSqlLog();
  EXPECT_EQ(Search("budg*").names, (Names{"a.txt", "b.txt"}));
  EXPECT_NE(NewSqlLog().find(StrFormat("AND WordID > %d", before.checksum)), std::string::npos);
  const PlanRow after = Row("budg%");
  EXPECT_EQ(after.complexity, 3);
  EXPECT_EQ(after.ids, before.ids.substr(0, before.ids.size() - 1) + "," + std::to_string(WordId("budgeted")) + ";");
  EXPECT_EQ(after.checksum, MaxWordId());
  EXPECT_EQ(after.durFull, before.durFull);  // an UPDATE, not a new row
  EXPECT_EQ(engine_.GetPlans().GetExpansionCt(), 2);
}

TEST_P(PlanTest, NewWordsAreFoundAlsoAfterWordsWereDeleted) {
  // Deleting one word and adding another leaves the row count of FtsWord
  // as it was; the plan must still see the new word.
  Add("a.txt", "budget budgets");
  Search("budg*");
  ASSERT_EQ(Row("budg%").complexity, 2);
  ASSERT_TRUE(db_.Exec_NoRowCt("DELETE FROM FtsWord WHERE WordText='budgets'"));
  Add("b.txt", "budgeted");
  engine_.IndexChanged();
  EXPECT_EQ(Search("budg*").names, (Names{"a.txt", "b.txt"}));
}

TEST_P(PlanTest, AStoredPlanRemovedMeanwhileIsStoredAgain) {
  Add("a.txt", "budget");
  Search("budg*");
  ASSERT_TRUE(db_.Exec_NoRowCt("DELETE FROM FtsQueryPlan"));
  Add("b.txt", "budgets");
  engine_.IndexChanged();
  Search("budg*");
  EXPECT_EQ(Row("budg%").complexity, 2);
}

TEST_P(PlanTest, WordsOverTheLimitKeepTheirLettersAndMatchByPattern) {
  Add("many.txt", Numbered("zeta", 1101));
  Add("few.txt", "zetaone zetatwo");
  Outcome out = Search("zeta*");
  PlanRow row = Row("zeta%");
  EXPECT_EQ(row.complexity, -1);
  EXPECT_EQ(row.tables, "z");
  EXPECT_EQ(row.ids, "");
  EXPECT_EQ(out.names, (Names{"many.txt", "few.txt"}));
  EXPECT_NE(out.sql.find("ftsWord W0"), std::string::npos) << out.sql;

  // Refreshing leaves it over its limit.
  Add("more.txt", "zetathree");
  engine_.IndexChanged();
  out = Search("zeta*");
  row = Row("zeta%");
  EXPECT_EQ(row.complexity, -1);
  EXPECT_EQ(row.tables, "z");
  EXPECT_EQ(out.names, (Names{"many.txt", "few.txt", "more.txt"}));

  // 1100 words still fit.
  Add("fit.txt", Numbered("eta", 1100));
  Search("eta*");
  EXPECT_EQ(Row("eta%").complexity, 1100);
}

TEST_P(PlanTest, LeadingWildcardOverTheLimitFindsItsLettersAndUnites) {
  Add("lead.txt", Numbered("a", 600, "xq") + Numbered("b", 600, "xq"));
  Add("seven.txt", "7xq");
  Outcome out = Search("*xq");
  PlanRow row = Row("%xq");
  EXPECT_EQ(row.complexity, -1);
  EXPECT_EQ(row.tables, "0ab");
  EXPECT_EQ(out.names, (Names{"lead.txt", "seven.txt"}));
  // One statement per letter united, or on a server one statement whose
  // derived table unites the letters.
  EXPECT_NE(out.sql.find(IsSqlite() ? "\r\nUNION\r\n" : " UNION ALL "), std::string::npos);
  for (const char* table : {"FtsWordCount_0", "FtsWordCount_a", "FtsWordCount_b"})
    EXPECT_NE(out.sql.find(table), std::string::npos) << table;

  // A refresh adds the letters of the new words only.
  Add("cee.txt", "cxq");
  engine_.IndexChanged();
  out = Search("*xq");
  EXPECT_EQ(Row("%xq").tables, "0abc");
  EXPECT_EQ(out.names, (Names{"lead.txt", "seven.txt", "cee.txt"}));
}

TEST_P(PlanTest, LongIdTextsAreSplitOverTwoColumns) {
  Add("split.txt", Numbered("kappa", 900));
  Search("kappa*");
  const PlanRow row = Row("kappa%");
  ASSERT_EQ(row.complexity, 900);
  EXPECT_EQ(row.ids.size(), 3000u);
  EXPECT_FALSE(row.ids2.empty());
  EXPECT_EQ(row.ids2.back(), ';');

  CQueryPlanCache cache;
  cache.Attach(&db_);
  ASSERT_TRUE(cache.LoadPlan("kappa%"));
  EXPECT_EQ(cache.Find("kappa%")->ids, row.ids + row.ids2);

  // Exactly 3001 characters: 3000 and 1.
  const std::string ids = "b" + std::string(2999, '1') + ";";
  ASSERT_TRUE(cache.SavePlan("split3001", false, 1, 0, "b", ids, 1));
  EXPECT_EQ(Row("split3001").ids.size(), 3000u);
  EXPECT_EQ(Row("split3001").ids2, ";");
  CQueryPlanCache other;
  other.Attach(&db_);
  ASSERT_TRUE(other.LoadPlan("split3001"));
  EXPECT_EQ(other.Find("split3001")->ids, ids);
}

TEST_P(PlanTest, FileNamePlans) {
  PlanNamesOnEitherEngine();
  for (int i = 0; i < 367; ++i) Add(StrFormat("docs/f%03d.doc", i), "", FTI_NONE);
  Add("docs/other.txt", "");
  const int docExt = ExtIdOf(".doc");

  // 367 files with a known extension are over the limit: the statement
  // takes the extension instead.
  Filters f;
  f.name = "*.doc";
  f.maxRows = 1000;
  Outcome out = Search("", f);
  PlanRow row = Row("#**.doc");
  EXPECT_EQ(row.complexity, -1);
  EXPECT_EQ(row.tables, "#");
  EXPECT_EQ(out.names.size(), 367u);
  EXPECT_NE(out.sql.find(StrFormat("WHERE F.ExtID IN(%d)", docExt)), std::string::npos) << out.sql;

  // Within the limit: the FileIDs, under '#'.
  f.name = "f00?.doc";
  out = Search("", f);
  row = Row("#*f00?.doc");
  EXPECT_EQ(row.complexity, 10);
  EXPECT_EQ(row.tables, "#");
  EXPECT_EQ(row.ids.rfind("#", 0), 0u);
  EXPECT_EQ(out.names.size(), 10u);
  EXPECT_NE(out.sql.find("F.FileID IN("), std::string::npos) << out.sql;

  // Over the limit with a pattern that is more than an extension: the
  // pattern stays and the extension narrows it.
  f.name = "f*.doc";
  out = Search("", f);
  EXPECT_EQ(out.names.size(), 367u);
  EXPECT_NE(out.sql.find(StrFormat("AND F.ExtID=%d", docExt)), std::string::npos) << out.sql;

  // New files are added to a plan incrementally.
  const int before = Int("SELECT MAX(FileID) FROM Uri");
  Add("docs/f00x.doc", "", FTI_NONE);
  engine_.IndexChanged();
  log_->EnableSqlLog();
  NewSqlLog();
  f.name = "f00?.doc";
  EXPECT_EQ(Search("", f).names.size(), 11u);
  EXPECT_NE(NewSqlLog().find(StrFormat("AND FileID > %d", before)), std::string::npos);
  EXPECT_EQ(Row("#*f00?.doc").complexity, 11);
}

TEST_P(PlanTest, NamePlansStoredUnderTheConvertedPatternAreNotTaken) {
  PlanNamesOnEitherEngine();
  // Earlier versions keyed a name plan by its pattern converted for LIKE,
  // so "#my_report.txt" may hold the files of "my?report.txt".
  Add("docs/my_report.txt", "", FTI_NONE);
  Add("docs/my-report.txt", "", FTI_NONE);
  const int dash = Int("SELECT FileID FROM Uri WHERE UriExtText='my-report.txt'");
  const int under = Int("SELECT FileID FROM Uri WHERE UriExtText='my_report.txt'");
  ASSERT_TRUE(db_.Exec_NoRowCt(StrFormat(
      "INSERT INTO FtsQueryPlan(CompileChecksum,CompileDurFull,CompileDurIncremental,WildCard,PlanTables,"
      "PlanComplexity,PlanIds,PlanIds2)VALUES(999999,1,0,'#my_report.txt','#',2,'#%d,%d;','')",
      dash, under)));
  Filters f;
  f.name = "my_report.txt";
  EXPECT_EQ(Search("", f).names, Names{"docs/my_report.txt"});
  EXPECT_TRUE(Row("#*my_report.txt").found);
  f.name = "my?report.txt";
  EXPECT_EQ(Search("", f).names, (Names{"docs/my-report.txt", "docs/my_report.txt"}));
}

TEST_P(PlanTest, PatternsLongerThan48CharactersAreNotExpanded) {
  PlanNamesOnEitherEngine();
  const std::string p48 = std::string(46, 'n') + ".x", p49 = std::string(47, 'n') + ".x";
  Add("docs/" + p48, "", FTI_NONE);
  Add("docs/" + p49, "", FTI_NONE);
  EXPECT_NE(engine_.GetPlans().PlanFileName(p48, -1), "");
  EXPECT_TRUE(Row("#*" + p48).found);
  EXPECT_EQ(engine_.GetPlans().PlanFileName(p49, -1), "");
  EXPECT_FALSE(Row("#*" + p49).found);
  // The search still finds it, by the name itself.
  Filters f;
  f.name = p49;
  EXPECT_EQ(Search("", f).names, Names{"docs/" + p49});
}

TEST_P(PlanTest, TheServersTrigramIndexFindsNamesWithoutAPlan) {
  Add("docs/alpha-socket.txt", "", FTI_NONE);
  Add("docs/beta-socket.txt", "", FTI_NONE);
  Add("docs/ab.txt", "", FTI_NONE);
  log_->EnableSqlLog();
  struct Case {
    const char* pattern;
    Names names;
    bool plannedOnServer;  // no run of three literal characters
  };
  const Case cases[] = {
      {"*socket*", {"docs/alpha-socket.txt", "docs/beta-socket.txt"}, false},
      {"*SOCK*.TXT", {"docs/alpha-socket.txt", "docs/beta-socket.txt"}, false},
      {"ab*", {"docs/ab.txt"}, true},
      {"*ha-s?c*", {"docs/alpha-socket.txt"}, false},
      {"*nothing*", {}, false},
  };
  for (const Case& c : cases) {
    NewSqlLog();
    Filters f;
    f.name = c.pattern;
    const Outcome out = Search("", f);
    const std::string statements = NewSqlLog();
    EXPECT_EQ(out.names, c.names) << c.pattern;
    // On SQLite every pattern has its plan (narrowed by its own trigram
    // table); on the server the search statement alone finds the files.
    const bool planned = IsSqlite() || c.plannedOnServer;
    EXPECT_EQ(Row(std::string("#*") + c.pattern).found, planned) << c.pattern;
    EXPECT_EQ(statements.find("FtsQueryPlan") != std::string::npos, planned) << c.pattern << "\n" << statements;
  }
}

TEST_P(PlanTest, AKeyStoredMeanwhileByAnotherProcessIsReadBack) {
  CQueryPlanCache cache;
  cache.Attach(&db_);
  ASSERT_TRUE(db_.Exec_NoRowCt(
      "INSERT INTO FtsQueryPlan(CompileChecksum,CompileDurFull,CompileDurIncremental,WildCard,PlanTables,"
      "PlanComplexity,PlanIds,PlanIds2)VALUES(77,5,0,'race%','r',2,'r1,2;','')"));
  EXPECT_FALSE(cache.SavePlan("race%", false, 70, 1, "r", "r9;", 1));
  const CQueryPlan* plan = cache.Find("race%");
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->checksum, 77);
  EXPECT_EQ(plan->ids, "r1,2;");
  EXPECT_EQ(Row("race%").checksum, 77);
}

TEST_P(PlanTest, ApostrophesInKeysAreStoredAndFoundAgain) {
  Add("a.txt", "o'brien o'briens");
  EXPECT_EQ(Search("o'br*").names, Names{"a.txt"});
  EXPECT_EQ(Row("o'br%").complexity, 2);
  Filters f;
  f.name = "a'*";
  Search("", f);
  EXPECT_TRUE(Row("#*a'*").found);
  CQueryPlanCache cache;
  cache.Attach(&db_);
  EXPECT_TRUE(cache.LoadPlan("o'br%"));
}

LW_BOTH_ENGINES(PlanTest);

}  // namespace
}  // namespace searchtest
