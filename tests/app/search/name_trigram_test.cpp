// File-name patterns through the trigram index of names, on both engines:
// the FileID lists of the plans and the rows of the pattern statement must
// be the ones a plain scan of Uri gives, for names full of the characters
// that LIKE, quoting and case folding treat specially; and the index must
// follow every insert, rename and delete of a file row.
#include "db/NameIndex.h"
#include "SearchFixture.h"

namespace searchtest {
namespace {

class NameTrigramTest : public SearchTest {
 protected:
  // A small deterministic generator, so that a failure can be replayed.
  unsigned Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) & 0x7fff;
  }
  unsigned seed_ = 19;

  void InsertName(int pathId, const std::string& name) {
    std::string now;
    db_.GetDbms_DateFunction(now);
    db_.Prep_Set(pathId);
    db_.Prep_Set_s(275, name);
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO Uri(PathID,UriExtText,ExtID,SizeBytes,SizeKB,Modified,ModN,"
                                 "IdxWords_SumCt,IdxWords_Distinct,FtsAppID,ExternalID,ModGen) VALUES(?,?,0,1,1," +
                                 now + ",0,0,0,0,0,0)"))
        << db_.LastStatus().message();
  }

  struct Found {
    std::string planIds;  // the plan's FileID list
    bool served = false;  // the server's trigram index serves the pattern without a plan
    Names rows;           // the rows of the pattern statement (no plan)
    std::string sql;
  };
  Found Find(const std::string& pattern) {
    Found f;
    f.planIds = engine_.GetPlans().PlanFileName(pattern, -1);
    f.served = engine_.GetPlans().ServesNamePattern(pattern);
    Filters noPlan;
    noPlan.name = pattern;
    noPlan.srchCache = false;
    const Outcome out = Search("", noPlan);
    EXPECT_EQ(out.status, kSearchCompleted) << pattern << "\n" << out.error;
    f.rows = out.names;
    f.sql = out.sql;
    return f;
  }
};

TEST_P(NameTrigramTest, TrigramsAndAScanOfUriFindTheSameFiles) {
  ASSERT_TRUE(nameindex::Exists(db_)) << "a new index has the trigram index of names";
  // Pieces of names: LIKE's own characters and its escape, quotes, letters
  // of both cases, non-ASCII letters whose case the trigram index folds but
  // LIKE does not; on SQLite also bytes that are not UTF-8.
  std::vector<std::string> pieces = {"a",  "B", "c", "D",  "e",  "_",    "%",    "\\",  "'",
                                     "\"", ".", "-", " ",  "x",  "Yz",   "so",   "CK",  "et",
                                     "é",  "É", "ß", "日", "本", "soc",  "KET",  "ab_", "%x%"};
  if (IsSqlite()) pieces.insert(pieces.end(), {"\xff", "\xa9", "\xc3", "\xe6\x97"});
  const int pathId = PathIdOf(tree_ + "gen/");
  std::vector<std::vector<std::string>> names;  // each name as its pieces
  for (int i = 0; i < 400; ++i) {
    std::vector<std::string> name;
    const unsigned n = 2 + Next() % 8;
    for (unsigned k = 0; k < n; ++k) name.push_back(pieces[Next() % pieces.size()]);
    std::string text;
    for (const std::string& p : name) text += p;
    ASSERT_NO_FATAL_FAILURE(InsertName(pathId, text));
    names.push_back(std::move(name));
  }

  // Patterns cut from the names: inner, leading and trailing runs, a '?' in
  // place of one piece, ASCII upper case, whole names; and fixed ones.
  std::vector<std::string> patterns = {"*_*",   "*%*",  "*\\*", "*'*",  "*\"*",   "*a_c*", "*é*",   "*É*",
                                       "*ß*",   "??",   "*.*",  "*",    "*soc*",  "*SOCK*", "*so?k*", "ab_*",
                                       "*%x%*", "*_%*", "*日本*", "*''*", "*\\\\*", "?????",  "*a*b*c*"};
  for (int i = 0; i < 150; ++i) {
    const std::vector<std::string>& name = names[Next() % names.size()];
    const size_t from = Next() % name.size();
    const size_t to = from + 1 + Next() % (name.size() - from);
    std::string run;
    for (size_t k = from; k < to; ++k) run += k == from + 1 && i % 5 == 3 ? std::string("?") : name[k];
    switch (i % 5) {
      case 0: patterns.push_back("*" + run + "*"); break;
      case 1: patterns.push_back(run + "*"); break;
      case 2: patterns.push_back("*" + run); break;
      case 3: patterns.push_back("*" + run + "*"); break;
      default: {
        std::string upper = "*" + run + "*";
        for (char& c : upper)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        patterns.push_back(upper);
      }
    }
    if (i % 10 == 0) {
      std::string whole;
      for (const std::string& p : name) whole += p;
      patterns.push_back(whole);
    }
  }

  std::map<std::string, Found> withTrigrams;
  int narrowed = 0, matched = 0;
  for (const std::string& p : patterns) {
    Found f = Find(p);
    if (f.sql.find("UriName MATCH") != std::string::npos) ++narrowed;
    if (!f.rows.empty()) ++matched;
    withTrigrams[p] = std::move(f);
  }
  if (IsSqlite()) {
    EXPECT_GT(narrowed, 60) << "the statements went through the trigram index";
  } else {
    EXPECT_GT(std::count_if(withTrigrams.begin(), withTrigrams.end(), [](const auto& f) { return f.second.served; }),
              60)
        << "most patterns were left to the server's trigram index";
  }
  EXPECT_GT(matched, 140);

  // The same searches by a plain scan of Uri.
  nameindex::Drop(db_);
  ASSERT_FALSE(nameindex::Exists(db_));
  ASSERT_TRUE(db_.Exec_NoRowCt("DELETE FROM FtsQueryPlan"));
  engine_.SetDatabase(&db_);
  for (const std::string& p : patterns) {
    const Found scan = Find(p);
    EXPECT_EQ(scan.sql.find("UriName"), std::string::npos);
    const Found& tri = withTrigrams[p];
    EXPECT_EQ(tri.planIds, tri.served ? std::string() : scan.planIds) << "pattern [" << p << "]";
    EXPECT_EQ(tri.rows, scan.rows) << "pattern [" << p << "]";
  }
}

TEST_P(NameTrigramTest, FollowsInsertsRenamesAndDeletesOfFileRows) {
  const int alpha = Add("keep/alpha-socket.txt", "one");
  const int beta = Add("keep/beta-socket.txt", "two");
  Add("keep/gamma-socket.txt", "three");
  // As the monitor renames a file within its folder, and as the indexer
  // deletes a file's row.
  db_.Prep_Set_s(275, "alpha-plug.txt");
  db_.Prep_Set(alpha);
  ASSERT_EQ(db_.Exec("UPDATE Uri SET UriExtText=? WHERE FileID=?"), 1);
  ASSERT_TRUE(indexer_.DeleteOneFile(beta));
  Add("keep/delta-socket.txt", "four");

  Filters noPlan;
  noPlan.srchCache = false;
  for (bool plans : {false, true}) {
    Filters f = plans ? Filters{} : noPlan;
    f.name = "*socket*";
    EXPECT_EQ(Search("", f).names, Names({"keep/gamma-socket.txt", "keep/delta-socket.txt"}));
    f.name = "*PLUG*";
    EXPECT_EQ(Search("", f).names, Names({"keep/alpha-plug.txt"}));
    f.name = "alpha-s*";
    EXPECT_EQ(Search("", f).names, Names());
  }
  // The words of a file and its name pattern together.
  noPlan.name = "*socket*";
  EXPECT_EQ(Search("four", noPlan).names, Names({"keep/delta-socket.txt"}));
  if (IsSqlite()) {
    // The index agrees with Uri row for row.
    EXPECT_TRUE(db_.Exec_NoRowCt("INSERT INTO UriName(UriName,rank) VALUES('integrity-check',1)")) << db_.LastStatus().message();
  }
}

LW_BOTH_ENGINES(NameTrigramTest);

}  // namespace
}  // namespace searchtest
