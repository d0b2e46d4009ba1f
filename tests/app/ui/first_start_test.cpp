// The first start on an index that was never built: through a terminal the
// user is asked whether to index the index paths now (Yes indexes and then
// searches, No indexes nothing and says how to do it later); without a
// terminal nothing is indexed. And the data folder and its files stay
// private to the user through a first start, an index and a compaction,
// with a folder made open to others by an earlier version tightened once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "UiFixture.h"
#include "common/RunProgram.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"

namespace uitest {
namespace {

class FirstStart : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = home_.Dir() + "tree/";
    Write(tree_ + "notes.txt", "the quokkaword lives here");
    Write(tree_ + "sub/more.txt", "another quokkaword");
  }

  testprog::Outcome Run(const std::vector<std::string>& args) { return testprog::RunLookwise(args, home_.Dir()); }

  // A new index whose only index path is the tree.
  void OnlyTheTree() {
    ASSERT_EQ(Run({"/Paths", "add", tree_}).exitCode, 0);
    testprog::Outcome removed = Run({"/Paths", "remove", "/"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
  }

  int Count(const std::string& sql) {
    MAdoDb db;
    EXPECT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf"));
    int n = -1;
    EXPECT_TRUE(db.QueryOneInt(sql, n, Report::kSilent)) << sql;
    return n;
  }

  static unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
  }

  // Every log file's text, one after the other.
  std::string AllLogs() {
    std::string text;
    for (const auto& e : fs::directory_iterator(home_.Lookwise() + "Logs")) text += testdb::ReadFile(e.path());
    return text;
  }

  testdb::TempHome home_;
  std::string tree_;
};

const char* const kHintStart = "The index is empty, so searches find nothing yet.";

TEST_F(FirstStart, YesOnATerminalIndexesTheIndexPathsAndThenSearches) {
  OnlyTheTree();
  PtySession pty({});
  ASSERT_TRUE(pty.Started());
  ASSERT_TRUE(pty.WaitFor("The search index has not been built yet")) << pty.Output();
  ASSERT_TRUE(pty.WaitFor(tree_)) << pty.Output();  // the folders it would index
  ASSERT_TRUE(pty.WaitFor("[y]es / [n]o")) << pty.Output();
  pty.Type("y\r");
  ASSERT_TRUE(pty.WaitFor("Words of every language?")) << pty.Output();
  pty.Type("n\r");
  ASSERT_TRUE(pty.WaitFor("Search> ")) << pty.Output();
  pty.Type("quokkaword\r");
  ASSERT_TRUE(pty.WaitFor("2 Files  (Searched ")) << pty.Output();
  pty.Type("/quit\r");
  EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();
  EXPECT_EQ(pty.Output().find(kHintStart), std::string::npos);

  EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory WHERE Result='Indexing Successfully Completed'"), 1);
  // Built once, the next start asks nothing.
  testprog::Outcome again = Run({});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err.find("has not been built"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find(kHintStart), std::string::npos) << again.err;
}

// Words of every language chosen on the first start: the index is built
// with them, a one-shot search finds a French word without its accent, and
// going back to the default clears the words until a reindex reads the
// files again.
TEST_F(FirstStart, WordsOfEveryLanguageChosenOnTheFirstStartAndChangedLater) {
  Write(tree_ + "fr/note.txt", "Le Système de fichiers; пакет; パッケージ管理");
  OnlyTheTree();
  PtySession pty({});
  ASSERT_TRUE(pty.Started());
  ASSERT_TRUE(pty.WaitFor("[y]es / [n]o")) << pty.Output();
  pty.Type("y\r");
  ASSERT_TRUE(pty.WaitFor("Words of every language?")) << pty.Output();
  pty.Type("y\r");
  ASSERT_TRUE(pty.WaitFor("Search> ")) << pty.Output();
  pty.Type("/quit\r");
  EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();

  testprog::Outcome words = Run({"/Paths", "words"});
  EXPECT_NE(words.out.find("Unicode words"), std::string::npos) << words.out;
  for (const char* text : {"systeme", "SYSTÈME", "Пакет", "パッケージ", "\"système de\""}) {
    testprog::Outcome found = Run({"/Search", "--text", text, "--format", "tsv"});
    EXPECT_EQ(found.exitCode, 0) << text << ": " << found.err;
    EXPECT_NE(found.out.find("note.txt"), std::string::npos) << text << ": " << found.out;
  }

  testprog::Outcome back = Run({"/Paths", "words", "bytes"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_NE(back.out.find("/Reindex"), std::string::npos) << back.out;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FtsWord"), 0);
  ASSERT_EQ(Run({"/Reindex"}).exitCode, 0);
  EXPECT_EQ(Run({"/Search", "--text", "systeme", "--format", "tsv"}).out.find("note.txt"), std::string::npos);
  EXPECT_NE(Run({"/Search", "--text", "syst", "--format", "tsv"}).out.find("note.txt"), std::string::npos);
  EXPECT_NE(Run({"/Search", "--text", "quokkaword", "--format", "tsv"}).out.find("notes.txt"), std::string::npos);
}

TEST_F(FirstStart, NoOnATerminalIndexesNothingAndSaysHowToBuildItLater) {
  OnlyTheTree();
  PtySession pty({});
  ASSERT_TRUE(pty.Started());
  ASSERT_TRUE(pty.WaitFor("[y]es / [n]o")) << pty.Output();
  pty.Type("n\r");
  ASSERT_TRUE(pty.WaitFor(kHintStart)) << pty.Output();
  ASSERT_TRUE(pty.WaitFor("/Reindex")) << pty.Output();
  ASSERT_TRUE(pty.WaitFor("Search> ")) << pty.Output();
  pty.Type("/quit\r");
  EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory"), 0);
}

TEST_F(FirstStart, WithoutATerminalNothingIsIndexed) {
  OnlyTheTree();
  testprog::Outcome run = Run({});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("The search index has not been built yet"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(no terminal: answered No)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(kHintStart), std::string::npos) << run.err;

  // A one-shot search says the same on standard error, and succeeds. It
  // changes no setting and logs nothing, so it leaves the settings store
  // as it was.
  const std::string store = home_.Dir() + "config/Quenwick/registry";
  struct stat before {}, after {};
  ASSERT_EQ(stat(store.c_str(), &before), 0);
  testprog::Outcome search = Run({"/Search", "--text", "quokkaword", "--format", "tsv"});
  ASSERT_EQ(stat(store.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(search.exitCode, 0) << search.err;
  EXPECT_EQ(search.out, "");
  EXPECT_NE(search.err.find(kHintStart), std::string::npos) << search.err;
  EXPECT_EQ(search.err.find("[y]es"), std::string::npos) << search.err;

  EXPECT_EQ(Count("SELECT COUNT(*) FROM Uri"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM IndexHistory"), 0);
}

TEST_F(FirstStart, TheDataFolderAndItsFilesArePrivate) {
  // The program makes the data folder itself.
  fs::remove_all(home_.Lookwise());
  OnlyTheTree();
  const std::string data = home_.Lookwise();
  EXPECT_EQ(Mode(data), 0700u);
  EXPECT_EQ(Mode(data + "Logs"), 0700u);
  EXPECT_EQ(Mode(data + "LwFs40.sdf"), 0600u);
  for (const auto& e : fs::directory_iterator(data + "Logs")) EXPECT_EQ(Mode(e.path()), 0600u) << e.path();

  // An index and the search history.
  ASSERT_EQ(Run({"/Reindex"}).exitCode, 0);
  testprog::Outcome prompt = Run({"/Search", tree_});  // the prompt reads nothing and ends
  ASSERT_EQ(prompt.exitCode, 0) << prompt.err;
  PtySession pty({});
  ASSERT_TRUE(pty.WaitFor("Search> ")) << pty.Output();
  pty.Type("quokkaword\r");
  ASSERT_TRUE(pty.WaitFor("2 Files")) << pty.Output();
  pty.Type("/quit\r");
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Output();
  EXPECT_EQ(Mode(data + "SearchHistory"), 0600u);
  EXPECT_EQ(Mode(data + "LwFs40.sdf"), 0600u);
  {
    // While the index is open its -wal and -shm files exist, in its mode.
    MAdoDb db;
    ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + data + "LwFs40.sdf"));
    int n = 0;
    ASSERT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM Uri", n, Report::kSilent));
    EXPECT_EQ(Mode(data + "LwFs40.sdf-wal"), 0600u);
    EXPECT_EQ(Mode(data + "LwFs40.sdf-shm"), 0600u);
  }

  // A compaction writes the file afresh and keeps it private.
  testprog::Outcome compact = Run({"/Compact"});
  ASSERT_EQ(compact.exitCode, 0) << compact.err;
  EXPECT_NE(AllLogs().find("Compact Complete"), std::string::npos);
  EXPECT_EQ(Mode(data), 0700u);
  EXPECT_EQ(Mode(data + "LwFs40.sdf"), 0600u);
  for (const auto& e : fs::directory_iterator(data + "Logs")) EXPECT_EQ(Mode(e.path()), 0600u) << e.path();
}

TEST_F(FirstStart, ADataFolderOpenToOthersIsTightenedOnceWithALogLine) {
  OnlyTheTree();
  ASSERT_EQ(Run({"/Reindex"}).exitCode, 0);
  // As an earlier version left it.
  const std::string data = home_.Lookwise();
  fs::permissions(data, fs::perms(0755), fs::perm_options::replace);
  fs::permissions(data + "Logs", fs::perms(0755), fs::perm_options::replace);
  fs::permissions(data + "LwFs40.sdf", fs::perms(0644), fs::perm_options::replace);
  for (const auto& e : fs::directory_iterator(data + "Logs"))
    fs::permissions(e.path(), fs::perms(0644), fs::perm_options::replace);

  const std::string line = "The data folder " + data + " could be entered by other users (mode 0755)";
  auto times = [&](const std::string& logs) {
    int n = 0;
    for (size_t at = logs.find(line); at != std::string::npos; at = logs.find(line, at + 1)) ++n;
    return n;
  };
  const int before = times(AllLogs());
  ASSERT_EQ(Run({"/Paths"}).exitCode, 0);
  EXPECT_EQ(Mode(data), 0700u);
  EXPECT_EQ(Mode(data + "Logs"), 0700u);
  EXPECT_EQ(Mode(data + "LwFs40.sdf"), 0600u);
  for (const auto& e : fs::directory_iterator(data + "Logs")) EXPECT_EQ(Mode(e.path()), 0600u) << e.path();
  EXPECT_EQ(times(AllLogs()), before + 1) << AllLogs();

  // Once: the next start finds nothing to tighten.
  ASSERT_EQ(Run({"/Reindex"}).exitCode, 0);
  EXPECT_EQ(times(AllLogs()), before + 1) << AllLogs();
}

}  // namespace
}  // namespace uitest
