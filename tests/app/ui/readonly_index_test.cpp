// The real program on an index it cannot write: the data folder (index,
// logs, search history) and the settings folder are bind-mounted read-only
// in a mount namespace of the program's own, so nothing outside it sees the
// mounts and root's rights do not help. Searches and the prompt run and
// change nothing; the roles that change the index refuse with the reason.
#include <sys/stat.h>

#include <map>

#include "UiFixture.h"
#include "db/AdoDb.h"

namespace uitest {
namespace {

// Every file below `folder` with its size and change time.
std::map<std::string, std::string> Listing(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    files[it->path().string()] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                                 std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

class ReadOnlyIndex : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    {
      // The index keeps a write-ahead log, whose side files a read-only
      // folder cannot hold: the hard case for opening it.
      MAdoDb db;
      ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf"));
      std::string mode;
      ASSERT_TRUE(db.QueryOneString("PRAGMA journal_mode", mode, Report::kSilent));
      EXPECT_EQ(mode, "wal");
    }
    before_ = Snapshot();
    setenv("LW_RO_DATA", home_.Lookwise().c_str(), 1);
    setenv("LW_RO_CONFIG", (home_.Dir() + "config/").c_str(), 1);
    wrapper_ = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                "for d in \"$LW_RO_DATA\" \"$LW_RO_CONFIG\"; do\n"
                "  mount --bind \"$d\" \"$d\" && mount -o remount,bind,ro \"$d\" || exit 97\n"
                "done\n"
                "touch \"$LW_RO_DATA/probe\" 2>/dev/null && exit 98\n"
                "exec \"$@\"",
                "sh"};
    Outcome probe = Run({"/Paths"});
    if (probe.exitCode == 97 || probe.exitCode == 127 || probe.err.rfind("unshare:", 0) == 0)
      GTEST_SKIP() << "no read-only bind mount here (needs root): " << probe.err;
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    ASSERT_NE(probe.out.find(tree_), std::string::npos) << probe.out;
  }
  void TearDown() override {
    unsetenv("LW_RO_DATA");
    unsetenv("LW_RO_CONFIG");
  }

  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> all = Listing(home_.Lookwise());
    all.merge(Listing(home_.Dir() + "config/"));
    return all;
  }

  std::map<std::string, std::string> before_;
};

TEST_F(ReadOnlyIndex, SearchesAndThePromptRunAndChangeNothing) {
  Outcome run = Run({"/Search", tree_, "--text", "kangaroo", "--format", "tsv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TsvNames(run.out), KangarooFiles());
  // Standard error holds the status line alone: the writes that cannot be
  // made are skipped without a word to the user.
  EXPECT_EQ(run.err.find("7 Files  (Searched "), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  // A wildcard word, whose expansion would be stored as a plan.
  Outcome wild = Run({"/Search", tree_, "--text", "kanga*", "--format", "tsv"});
  ASSERT_EQ(wild.exitCode, 0) << wild.err;
  EXPECT_EQ(TsvNames(wild.out), KangarooFiles());
  EXPECT_EQ(std::count(wild.err.begin(), wild.err.end(), '\n'), 1) << wild.err;

  // The prompt, whose lines would go into the search history.
  Outcome prompt = Run({"/Search", tree_}, "kangaroo\nkanga*\n/name *.md\n\n/quit\n");
  ASSERT_EQ(prompt.exitCode, 0) << prompt.err;
  EXPECT_NE(prompt.out.find("7 Files  (Searched "), std::string::npos) << prompt.out;
  EXPECT_NE(prompt.out.find("1  other.md"), std::string::npos) << prompt.out;
  EXPECT_EQ(prompt.err, "");

  EXPECT_EQ(Snapshot(), before_);
  EXPECT_FALSE(fs::exists(home_.Lookwise() + "SearchHistory"));
}

TEST_F(ReadOnlyIndex, RolesThatChangeTheIndexRefuseWithTheReason) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/Reindex", tree_}, {"/ReindexFast", tree_}, {"/Compact"},
        {"/Paths", "add", tree_ + "sub"}, {"/Paths", "remove", tree_}, {"/Paths", "defaults"}}) {
    Outcome run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << testing::PrintToString(args) << run.out << run.err;
    EXPECT_NE(run.err.find("LwFs40.sdf is read-only here"), std::string::npos)
        << testing::PrintToString(args) << run.err;
  }
  EXPECT_EQ(Snapshot(), before_);
}

}  // namespace
}  // namespace uitest
