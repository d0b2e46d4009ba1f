// The search screen and the prompt's commands in this process, on the index
// the real program built.
#include <map>
#include <memory>
#include <sstream>

#include "UiFixture.h"
#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "ui/SearchPrompt.h"
#include "ui/SearchScreen.h"
#include "util/ProgramNames.h"

namespace uitest {
namespace {

// Runs the search screen and the prompt's commands in this process against the index that the
// fixture's real program built. SetUp opens a registry store, a log and a database connection
// under the test home, in that order. Each test builds a screen with Screen() on that connection
// and log, changes its choices, runs texts and reads the rows back through Listed(). TearDown
// resets the screen first, then closes the connection and detaches the log before freeing it, so
// nothing is left holding a freed log.
class ScreenTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Stop here when the base setup failed, so nothing tries to open an index that was never
    // built.
    if (HasFatalFailure()) return;
    registry_ = std::make_unique<platform::RegistryStore>(home_.Dir() + "registry");
    log_->UseRegistry(registry_.get());
    log_->Init(home_.Dir() + "logs/", home_.Dir(), "LookwiseTest");
    db_.SetLogMgr(log_.get());
    ASSERT_TRUE(db_.OpenConn("Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf")) << db_.LastStatus().message();
  }
  // The order matters: db_ holds the raw pointer from log_.get(), so it is cleared before log_ is
  // reset.
  void TearDown() override {
    screen_.reset();
    db_.Close();
    db_.SetLogMgr(nullptr);
    log_.reset();
  }

  // Each call replaces screen_, so a reference from an earlier call no longer refers to a live
  // screen; Listed() always reads the latest one.
  CSearchScreen& Screen(SearchSettings settings = {}) {
    screen_ = std::make_unique<CSearchScreen>(db_, *log_, settings);
    return *screen_;
  }
  // Relative name -> relevance text of the listed rows.
  std::map<std::string, std::string> Listed() {
    std::map<std::string, std::string> rows;
    for (const SearchOutputRow& r : screen_->Rows()) {
      std::string path = r.FullPath();
      // Only paths under tree_ lose that prefix, e.g. tree_ + "sub/kangaroo" becomes
      // "sub/kangaroo"; other paths stay whole.
      if (path.rfind(tree_, 0) == 0) path = path.substr(tree_.size());
      rows[path] = r.RelevanceText();
    }
    return rows;
  }

  std::unique_ptr<platform::RegistryStore> registry_;
  // Held by pointer so TearDown can free the log at a chosen point, after db_ has let go of it.
  std::unique_ptr<CLogMgr> log_ = std::make_unique<CLogMgr>();
  MAdoDb db_;
  std::unique_ptr<CSearchScreen> screen_;
};

TEST_F(ScreenTest, RunDescribesTheFiltersAndCountsTheExtensions) {
  CSearchScreen& screen = Screen();
  // The folder is given without a trailing slash and read back with one; "the" in the text is
  // reported as an omitted common word.
  screen.SetFolder(tree_ + "sub");
  EXPECT_EQ(screen.Folder(), tree_ + "sub/");
  SearchRunResult run = screen.Run("kangaroo the");
  ASSERT_TRUE(run.Completed());
  EXPECT_EQ(Listed().size(), 2u);
  EXPECT_EQ(run.description,
            "Search Path [" + tree_ + "sub/]\r\n Text [kangaroo], These common words were omitted [the]");
  EXPECT_EQ(run.statusLine.rfind("2 Files  (Searched 8 files in ", 0), 0u) << run.statusLine;
  ASSERT_EQ(run.extEntries.size(), 3u);  // all, ".txt" and the name without an extension
  EXPECT_EQ(run.extEntries[0].rfind("--All Items--", 0), 0u);
  EXPECT_NE(run.extEntries[0].find("<2 files>"), std::string::npos);
}

TEST_F(ScreenTest, DiagnosticsAddTheTimesAndTheStatement) {
  SearchSettings settings;
  settings.diag = true;
  SearchRunResult run = Screen(settings).Run("kangaroo");
  ASSERT_TRUE(run.Completed());
  const std::string& d = run.description;
  EXPECT_EQ(d.rfind("*** Search Diagnostics ***,  Raw Order: kangaroo, PreCompile_Duration=", 0), 0u) << d;
  // Durations differ from run to run, so only the fixed pieces of the diagnostics are looked for,
  // not the whole text.
  for (const char* piece : {" Text [kangaroo], Compile_Duration=", ", PreQuery_Duration=", ", sSql=[\r\n",
                            ", SearchCache_Duration=", ", Load_Duration=", ", PostLoad_Duration=",
                            ", BuildExtFilter_Duration=", " (Durations in Milliseconds)"})
    EXPECT_NE(d.find(piece), std::string::npos) << piece << "\n" << d;
}

TEST_F(ScreenTest, ExtensionFilterKeepsTheRelevanceOfTheWholeResult) {
  Write(tree_ + "zoo/kangaroo.log", "");
  // The new .log file also holds the word "kangaroo" in its name, which raises the kangaroo result
  // from 7 files to 8.
  ASSERT_EQ(Run({"/Reindex", tree_}).exitCode, 0);
  CSearchScreen& screen = Screen();
  ASSERT_TRUE(screen.Run("kangaroo").Completed());
  const std::map<std::string, std::string> all = Listed();
  ASSERT_EQ(all.size(), 8u);

  screen.SetExtFilter("LOG");  // a period is added; the letter case does not count
  SearchRunResult run = screen.Run("kangaroo");
  ASSERT_TRUE(run.Completed());
  const std::map<std::string, std::string> some = Listed();
  ASSERT_EQ(some.size(), 2u);
  // "sub/kangaroo" has no extension, yet the .log filter keeps it; equal relevance texts show that
  // filtering does not re-rank the rows.
  for (const char* name : {"zoo/kangaroo.log", "sub/kangaroo"}) {
    ASSERT_TRUE(some.count(name)) << name;
    EXPECT_EQ(some.at(name), all.at(name)) << name;
  }
  EXPECT_EQ(run.statusLine.rfind("2 Files", 0), 0u) << run.statusLine;
  // The extension entries still count the whole result.
  EXPECT_NE(run.extEntries[0].find("<8 files>"), std::string::npos) << run.extEntries[0];
}

TEST_F(ScreenTest, GroupAndNameStandInForEachOther) {
  CSearchScreen& screen = Screen();
  // The group name matches regardless of letter case and reads back in its stored form.
  util::Status set = screen.SetDomain("DOCUMENTS");
  ASSERT_TRUE(set.ok()) << set.message();
  EXPECT_EQ(screen.DomainName(), "Documents");
  const int id = screen.DomainId();
  ASSERT_GT(id, 0);
  // A name pattern clears the group to -1, and choosing a group by its numeric id clears the
  // pattern.
  screen.SetNamePattern("*.md");
  EXPECT_EQ(screen.DomainId(), -1);
  set = screen.SetDomain(std::to_string(id));
  ASSERT_TRUE(set.ok()) << set.message();
  EXPECT_EQ(screen.NamePattern(), "");
  SearchRunResult run = screen.Run("budget");
  EXPECT_EQ(run.description.rfind("Search Documents\r\n", 0), 0u) << run.description;
  EXPECT_EQ(Listed().size(), 2u);

  set = screen.SetDomain("no such group");
  EXPECT_FALSE(set.ok());
  const std::string& error = set.message();
  EXPECT_NE(error.find("no file-type group \"no such group\"; the groups are:"), std::string::npos) << error;
  EXPECT_NE(error.find("Documents"), std::string::npos);
  EXPECT_EQ(screen.DomainId(), id);  // a failed choice keeps the last one
  ASSERT_TRUE(screen.SetDomain("").ok());
  EXPECT_EQ(screen.DomainId(), -1);
}

TEST_F(ScreenTest, FoldersAreTakenAsTheIndexStoresThem) {
  CSearchScreen& screen = Screen();
  // A file named as the folder: its folder, and its name as the pattern.
  screen.SetFolder(tree_ + "other.md");
  EXPECT_EQ(screen.Folder(), tree_);
  EXPECT_EQ(screen.NamePattern(), "other.md");
  // An empty text with the name pattern alone lists just that file, at full relevance.
  ASSERT_TRUE(screen.Run("").Completed());
  EXPECT_EQ(Listed(), (std::map<std::string, std::string>{{"other.md", "100.00%"}}));

  // A pattern with a folder in front of it.
  CSearchScreen& other = Screen();
  other.SetNamePattern(tree_ + "sub/*.txt");
  EXPECT_EQ(other.Folder(), tree_ + "sub/");
  EXPECT_EQ(other.NamePattern(), "*.txt");

  // A relative folder, with "..", from the current folder.
  const fs::path cwd = fs::current_path();
  // The relative folder is resolved at the time of SetFolder, so the current folder is restored at
  // once and later tests are not affected.
  fs::current_path(tree_);
  other.SetFolder("sub/../sub");
  fs::current_path(cwd);
  EXPECT_EQ(other.Folder(), tree_ + "sub/");
  // Wildcards stay for the LIKE of the folder filter.
  other.SetNamePattern("");
  // With the pattern cleared, the '*' folder is kept as typed, without a trailing slash, and it
  // matches "sub": 2 kangaroo files.
  other.SetFolder(tree_ + "s*b");
  EXPECT_EQ(other.Folder(), tree_ + "s*b");
  ASSERT_TRUE(other.Run("kangaroo").Completed());
  EXPECT_EQ(Listed().size(), 2u) << testing::PrintToString(Listed());
}

TEST_F(ScreenTest, RowLimitBelowTheListMinimumIsKept) {
  CSearchScreen& screen = Screen();
  screen.SetMaxRows(3);
  ASSERT_TRUE(screen.Run("kangaroo").Completed());
  EXPECT_EQ(screen.List().GetItemCount(), 3);
  // Zero reads back as 5000, and all 7 kangaroo files are then listed.
  screen.SetMaxRows(0);
  EXPECT_EQ(screen.MaxRows(), 5000);
  ASSERT_TRUE(screen.Run("kangaroo").Completed());
  EXPECT_EQ(screen.List().GetItemCount(), 7);
}

TEST_F(ScreenTest, ClearCacheMessageMakesTheScreenReadTheIndexAgain) {
  CSearchScreen& screen = Screen();
  ASSERT_TRUE(screen.Run("meeting").Completed());
  ASSERT_EQ(screen.Rows().size(), 1u);
  EXPECT_EQ(screen.Rows()[0].sizeText, "1 KB");
  ASSERT_GT(screen.List().GetCache().GetCount(), 0);

  // Another process changes the row; the cached one is still shown.
  ASSERT_TRUE(db_.Exec_NoRowCt("UPDATE Uri SET SizeKB=4321 WHERE UriExtText='alpha report.txt'"));
  ASSERT_TRUE(screen.Run("meeting").Completed());
  EXPECT_EQ(screen.Rows()[0].sizeText, "1 KB");

  // RegisterWindowMessage gives the id that the screen compares against; after the clear both
  // caches are empty, and the next run shows 4321 as "4,321 KB".
  const platform::Message clear{platform::RegisterWindowMessage(kMsgPathsClearCache), 1, 0};
  EXPECT_EQ(screen.HandleMessage(clear), eScreenRequest::kCachesCleared);
  EXPECT_EQ(screen.List().GetCache().GetCount(), 0);
  EXPECT_TRUE(screen.Engine().GetPathCache().IsEmpty());
  ASSERT_TRUE(screen.Run("meeting").Completed());
  EXPECT_EQ(screen.Rows()[0].sizeText, "4,321 KB");

  EXPECT_EQ(screen.HandleMessage({platform::RegisterWindowMessage(kMsgExitNow), 0, 0}), eScreenRequest::kExit);
  EXPECT_EQ(screen.HandleMessage({platform::RegisterWindowMessage(kMsgShowSearchDlg), 0, 0}),
            eScreenRequest::kComeForward);
  // The screen does not act on a reindex message and returns kNone.
  EXPECT_EQ(screen.HandleMessage({platform::RegisterWindowMessage(kMsgReindex), 1, 0}), eScreenRequest::kNone);
}

TEST_F(ScreenTest, PromptCommandsChangeTheChoicesAndPageTheList) {
  CSearchScreen& screen = Screen();
  std::ostringstream out;
  CSearchPrompt prompt(screen, out);
  // A rejected argument still returns true: HandleLine returns false only for quitting, as with
  // /QUIT below, whatever the letter case.
  EXPECT_TRUE(prompt.HandleLine("/max 0"));
  EXPECT_NE(out.str().find("/max takes a number from 1 to 40000"), std::string::npos);
  EXPECT_TRUE(prompt.HandleLine("/folder " + tree_));
  EXPECT_TRUE(prompt.HandleLine("/domain Documents"));
  EXPECT_NE(out.str().find("Group: Documents"), std::string::npos) << out.str();
  EXPECT_TRUE(prompt.HandleLine("/domain nothing like it"));
  EXPECT_NE(out.str().find("no file-type group"), std::string::npos);
  // "/domain" without an argument clears the group, so the search below is not limited to
  // Documents.
  EXPECT_TRUE(prompt.HandleLine("/domain"));
  EXPECT_TRUE(prompt.HandleLine("/open 1"));
  EXPECT_NE(out.str().find("There are no results to open."), std::string::npos);

  // Emptying the stream lets each check see only the output of the next command.
  out.str("");
  EXPECT_TRUE(prompt.HandleLine("kangaroo"));
  EXPECT_NE(out.str().find("7 Files"), std::string::npos) << out.str();
  out.str("");
  EXPECT_TRUE(prompt.HandleLine("/more"));
  // All 7 rows were shown at once, so paging has nothing left to show.
  EXPECT_EQ(out.str(), "No more rows.\n");
  out.str("");
  EXPECT_TRUE(prompt.HandleLine("/list"));
  EXPECT_NE(out.str().find("\n7  "), std::string::npos) << out.str();
  out.str("");
  EXPECT_TRUE(prompt.HandleLine("/exts"));
  EXPECT_EQ(out.str().rfind("  --All Items--", 0), 0u) << out.str();
  EXPECT_FALSE(prompt.HandleLine("/QUIT"));
}

// Lines are trimmed; a blank line does nothing; a line without a slash is a search text kept as
// typed inside; command names ignore case and have aliases; a slash line that is no command, such
// as a path, is kUnknown with the whole line as its argument.
TEST(PromptLines, CommandsAndSearchText) {
  struct Case {
    std::string line;
    PromptCommand::Kind kind;
    std::string arg;
  } cases[] = {
      {"", PromptCommand::kNothing, ""},
      {"   \t", PromptCommand::kNothing, ""},
      {"  budget report  ", PromptCommand::kSearch, "budget report"},
      {"\"annual budget\" :pdf", PromptCommand::kSearch, "\"annual budget\" :pdf"},
      {"/name  report*.doc ", PromptCommand::kName, "report*.doc"},
      {"/NAME", PromptCommand::kName, ""},
      {"/folder /home/me/My Documents", PromptCommand::kFolder, "/home/me/My Documents"},
      {"/domain Development: Web", PromptCommand::kDomain, "Development: Web"},
      {"/domains", PromptCommand::kDomains, ""},
      {"/ext .pdf", PromptCommand::kExt, ".pdf"},
      {"/exts", PromptCommand::kExts, ""},
      {"/max 100", PromptCommand::kMax, "100"},
      {"/open 3", PromptCommand::kOpen, "3"},
      {"/more", PromptCommand::kMore, ""},
      {"/list", PromptCommand::kList, ""},
      {"/?", PromptCommand::kHelp, ""},
      {"/exit", PromptCommand::kQuit, ""},
      {"/q", PromptCommand::kQuit, ""},
      {"/home/me", PromptCommand::kUnknown, "/home/me"},
  };
  // Each failure names its input line, so a wrong kind or argument points at its case.
  for (const Case& c : cases) {
    PromptCommand cmd = ParsePromptLine(c.line);
    EXPECT_EQ(cmd.kind, c.kind) << c.line;
    EXPECT_EQ(cmd.arg, c.arg) << c.line;
  }
}

}  // namespace
}  // namespace uitest
