// Compiling search texts: tokens, weights, phrases, file-type terms,
// omitted words, the description text, and the word ids with their cache
// backed by FtsWordUsage.
#include "SearchFixture.h"

namespace searchtest {
namespace {

class CompileTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    if (HasFatalFailure()) return;
    Add("docs/a.txt", "annual budget report smith beta gamma don't");
  }

  // "text:weight", with "+p" for a phrase word, "+w"/"+l" for wildcard
  // kinds and "+t<id>" for a file-type term.
  std::vector<std::string> Terms() const {
    std::vector<std::string> out;
    for (const auto& t : query_.Terms()) {
      std::string s = t->text + ":" + std::to_string(t->weight);
      if (t->inPhrase) s += "+p";
      if (t->wildcard == CSearchTerm::kWildcard) s += "+w";
      if (t->wildcard == CSearchTerm::kLeadingWildcard) s += "+l";
      if (t->FtsAppID != -1) s += "+t" + std::to_string(t->FtsAppID);
      out.push_back(s);
    }
    return out;
  }
  std::string Compile(const std::string& text, bool diag = false) {
    std::string description;
    engine_.Compile(query_, text, diag, description);
    return description;
  }
};

struct Case {
  const char* text;
  std::vector<std::string> terms;
  const char* description;
};

TEST_P(CompileTest, TermsAndDescription) {
  const Case cases[] = {
      {"budget report", {"budget:1", "report:1"}, "budget, report]"},
      {"-budget", {"budget:1"}, "budget]"},
      {"Budget budget", {"budget:2"}, "budget]"},
      {"budget^0", {"budget:0"}, "budget]"},
      {"budget^x", {"budget:0"}, "budget]"},
      {"budget^3 report^07", {"budget:3", "report:7"}, "budget, report]"},
      {"budget^1000000", {"budget:1"}, "budget]"},
      {"budget^99999999999999999999", {"budget:1"}, "budget]"},
      {"budget^-2", {"budget^:1"}, "budget^], These common words were omitted [2]"},
      {"budget^", {"budget^:1"}, "budget^]"},
      {"budget:: 'report'", {"budget:1", "report:1"}, "budget, report]"},
      {"j. a. smith", {"smith:1"}, "smith]"},
      {"beta..gamma", {"beta:1", "gamma:1"}, "beta, gamma]"},
      {"the of budget", {"budget:1"}, "budget], These common words were omitted [the of]"},
      {"a b the", {}, "], These common words were omitted [a b the]"},
      {"* ?", {}, "], These common words were omitted [* ?]"},
      {"x^5", {}, "], These common words were omitted [x]"},
      {"*^5 budget", {"budget:1"}, "budget]"},
      {"*^5 *^3 budget", {"budget:1"}, "budget]"},
      {"?^5", {"?:5+l"}, "?]"},
      {"budg* *dget b?dget", {"budg*:1+w", "*dget:1+l", "b?dget:1+w"}, "budg*, *dget, b?dget]"},
      {":pdf budget", {":pdf:1+t1000", "budget:1"}, ":pdf, budget]"},
      {":PDF", {":pdf:1+t1000"}, ":pdf]"},
      {":nosuch", {":nosuch:1"}, ":nosuch]"},
      {"don\xE2\x80\x99t", {"don't:1"}, "don't]"},
      {"", {}, "]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compile(c.text), c.description) << c.text;
    EXPECT_EQ(Terms(), c.terms) << c.text;
  }
}

TEST_P(CompileTest, PhrasesAreCollectedAndTheirWordsMarked) {
  Compile("\"Annual  Budget\" budget \"\"");
  EXPECT_EQ(query_.caQuote, std::vector<std::string>{"annual  budget"});
  // A word also typed outside a phrase loses the mark.
  EXPECT_EQ(Terms(), (std::vector<std::string>{"annual:1+p", "budget:2"}));

  // A phrase without its closing quote runs to the end.
  Compile("report \"annual budget");
  EXPECT_EQ(query_.caQuote, std::vector<std::string>{"annual budget"});
  EXPECT_EQ(Terms(), (std::vector<std::string>{"report:1", "annual:1+p", "budget:1+p"}));
}

TEST_P(CompileTest, CountersAndFlags) {
  Compile("budg* *dget :pdf *dget");
  EXPECT_EQ(query_.wildcardCt, 2);
  EXPECT_EQ(query_.leadingWildcardCt, 1);
  EXPECT_TRUE(query_.fileTypeTerm);
  Compile("budget");
  EXPECT_EQ(query_.wildcardCt, 0);
  EXPECT_FALSE(query_.fileTypeTerm);
}

TEST_P(CompileTest, DiagnosticsAddTheCompileTime) {
  const std::string d = Compile("budget the", true);
  EXPECT_EQ(d.rfind("budget], These common words were omitted [the], Compile_Duration=", 0), 0u) << d;
}

TEST_P(CompileTest, WordIdsComeFromTheIndexAndAreRemembered) {
  const int budgetId = Int("SELECT WordID FROM FtsWord WHERE WordText='budget'");
  const int dontId = Int("SELECT WordID FROM FtsWord WHERE WordText='don''t'");
  Compile("budget zzqnothing don't");
  ASSERT_EQ(query_.GetTermCt(), 3);
  EXPECT_EQ(query_.Terms()[0]->WordID, budgetId);
  EXPECT_EQ(query_.Terms()[0]->partition, 'b');
  EXPECT_EQ(query_.Terms()[1]->WordID, -1);
  EXPECT_EQ(query_.Terms()[2]->WordID, dontId);
  // Found words are stored for the next engine, the unknown one is not.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsWordUsage"), 2);
  EXPECT_EQ(Int("SELECT WordID FROM FtsWordUsage WHERE WordText='don''t'"), dontId);

  // The same words again cost no lookup, the unknown one included.
  log_->EnableSqlLog();
  NewSqlLog();
  Compile("budget zzqnothing");
  EXPECT_EQ(NewSqlLog().find("FROM FtsWord WHERE"), std::string::npos);

  // A new engine takes the stored words from FtsWordUsage.
  CSearchEngine fresh;
  fresh.SetDatabase(&db_);
  std::string description;
  fresh.Compile(query_, "budget", false, description);
  EXPECT_EQ(query_.Terms()[0]->WordID, budgetId);
  const std::string log = NewSqlLog();
  EXPECT_NE(log.find("FROM FtsWordUsage"), std::string::npos) << log;
  EXPECT_EQ(log.find("FROM FtsWord WHERE"), std::string::npos) << log;
}

TEST_P(CompileTest, AfterAReindexUnknownWordsAreLookedUpAgain) {
  // A lone word is looked up with its search on a server, so each text is
  // searched, not only compiled.
  EXPECT_TRUE(Search("freshword").names.empty());
  EXPECT_EQ(query_.Terms()[0]->WordID, -1);
  Add("docs/b.txt", "freshword");
  EXPECT_TRUE(Search("freshword").names.empty());  // remembered as unknown
  EXPECT_EQ(query_.Terms()[0]->WordID, -1);
  engine_.IndexChanged();
  EXPECT_EQ(Search("freshword").names, Names{"docs/b.txt"});
  EXPECT_EQ(query_.Terms()[0]->WordID, Int("SELECT WordID FROM FtsWord WHERE WordText='freshword'"));
}

// On a server a lone new word rides on its search: the statement looks it
// up itself, and the same round trip remembers it for the next engine; a
// word the index lacks finds nothing and is not remembered.
TEST_P(CompileTest, ALoneWordIsLookedUpWithItsSearch) {
  const int budgetId = Int("SELECT WordID FROM FtsWord WHERE WordText='budget'");
  Compile("budget");
  EXPECT_EQ(query_.Terms()[0]->WordID, IsSqlite() ? budgetId : CSearchTerm::kPendingWordId);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsWordUsage"), IsSqlite() ? 1 : 0);
  Outcome out;
  for (const char* text : {"budget", "zzqnothing", "don't"}) {
    out = Search(text);
    EXPECT_EQ(out.status, kSearchCompleted) << text << " " << out.error;
    EXPECT_NE(query_.Terms()[0]->WordID, CSearchTerm::kPendingWordId) << text;
  }
  EXPECT_EQ(out.names, Names{"docs/a.txt"});
  EXPECT_EQ(query_.Terms()[0]->WordID, Int("SELECT WordID FROM FtsWord WHERE WordText='don''t'"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsWordUsage"), 2);
  EXPECT_EQ(Int("SELECT WordID FROM FtsWordUsage WHERE WordText='budget'"), budgetId);
  int unknown = 0;
  EXPECT_TRUE(engine_.GetWordIds().Lookup("zzqnothing", unknown));
  EXPECT_EQ(unknown, -1);
}

LW_BOTH_ENGINES(CompileTest);

}  // namespace
}  // namespace searchtest
