// What a one-shot search leaves behind: its output and what it stores in the
// index (wildcard plans). The settings store and the log folder stay as
// they were, and no file is added to the data folder (a search that changes
// no setting writes no store, and a process with nothing to log takes no
// log file); the PostgreSQL client library is needed only by a PostgreSQL
// index.
#include <sys/stat.h>

#include <map>

#include "UiFixture.h"

namespace uitest {
namespace {

// Name -> (inode, size, change time) of every entry of the folders, so that
// a rewrite (a new inode by rename), an append or a new file shows.
using Listing = std::map<std::string, std::tuple<ino_t, off_t, int64_t>>;

Listing List(const std::vector<std::string>& folders) {
  Listing out;
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      struct stat st;
      if (lstat(entry.path().c_str(), &st) != 0) continue;
      out[entry.path().string()] = {st.st_ino, st.st_size,
                                    int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
    }
  }
  return out;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class OneShotFootprint : public UiTest {
 protected:
  std::vector<std::string> Folders() { return {home_.Dir() + "config/Quenwick", home_.Lookwise() + "Logs"}; }
};

TEST_F(OneShotFootprint, SearchesWriteNoStoreNoLogAndNoNewFile) {
  ASSERT_TRUE(fs::exists(home_.Dir() + "config/Quenwick/registry"));
  const Listing before = List(Folders());
  const std::set<std::string> data = Names(home_.Lookwise());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/Search", "--text", "kangaroo", "--format", "tsv"},
        {"/Search", "--text", "\"kangaroo jumps\"", "--max", "20"},
        {"/Search", "--text", "kang*", "--format", "json"},
        {"/Search", tree_, "--name", "*.md"},
        {"/Search", "--text", "zzyzxunheardof"}}) {
    Outcome run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << testing::PrintToString(args) << run.err;
  }
  EXPECT_EQ(List(Folders()), before);
  EXPECT_EQ(Names(home_.Lookwise()), data);
}

TEST_F(OneShotFootprint, AMissingPostgresClientOnlyStopsAPostgresIndex) {
  setenv("LOOKWISE_LIBPQ", (home_.Dir() + "no-such-libpq.so.5").c_str(), 1);
  Outcome sqlite = Run({"/Search", "--text", "kangaroo", "--format", "tsv"});
  EXPECT_EQ(sqlite.exitCode, 0) << sqlite.err;
  EXPECT_EQ(TsvNames(sqlite.out), KangarooFiles());

  // No server is reached: the client library is missing before that.
  Write(home_.Lookwise() + "Lookwise.udl", "Provider=PostgreSQL;Server=127.0.0.1;Port=1;DATABASE=lookwise\n");
  Outcome server = Run({"/Search", "--text", "kangaroo", "--format", "tsv"});
  unsetenv("LOOKWISE_LIBPQ");
  EXPECT_EQ(server.exitCode, 1) << server.err;
  EXPECT_EQ(server.out, "");
  EXPECT_NE(server.err.find("the PostgreSQL client library " + home_.Dir() + "no-such-libpq.so.5 cannot be loaded"),
            std::string::npos)
      << server.err;
  EXPECT_NE(server.err.find("install the package libpq5"), std::string::npos) << server.err;
}

// A one-shot search or the option list on the embedded index loads nothing
// beyond what the program links: no library of a single feature is loaded
// on the way (the dynamic loader's own account lists every file it maps).
TEST_F(OneShotFootprint, ASearchLoadsNoLibraryOfAnotherFeature) {
  setenv("LD_DEBUG", "files", 1);
  const std::vector<Outcome> runs = {Run({"/Search", "--text", "kangaroo", "--format", "tsv"}),
                                     Run({"/Search", tree_, "--name", "*.md", "--format", "tsv"}), Run({"/?"})};
  unsetenv("LD_DEBUG");
  for (const Outcome& run : runs) {
    ASSERT_NE(run.err.find("liblookbase.so"), std::string::npos) << run.err;
    for (const char* lib : {"libpq", "libQt6", "Lookwise56-pdf", "Lookwise56-window", "libz.so", "libzip",
                            "libxml2", "libpst", "libicu", "libgcrypt", "libcrypto", "libedit", "libidn2"})
      EXPECT_EQ(run.err.find(std::string("file=") + lib), std::string::npos) << lib << " in\n" << run.err;
  }
  EXPECT_EQ(runs[0].exitCode, 0);
  EXPECT_EQ(TsvNames(runs[0].out), KangarooFiles());
}

}  // namespace
}  // namespace uitest
