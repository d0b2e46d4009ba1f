// The same searches on both engines: one generated tree is indexed by the
// real program into a SQLite file and into a database of the private
// PostgreSQL server, and every search of the table must print the same rows
// in the same order with the same fields (relevance, size and the modified
// date in the program's form included), in tsv and in json. A row limit
// smaller than the match gives that many rows on both, no file twice, and
// they are the first rows of the whole ranked list.
#include <sys/stat.h>
#include <utime.h>

#include <map>
#include <random>

#include "UiFixture.h"
#include "common/PgRoundTrips.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

namespace uitest {
namespace {

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

// Words with shared beginnings and endings, so that wildcards match
// several words of one file with different counts, and leading wildcards
// reach several partitions.
constexpr const char* kVocab[] = {"granite", "copper",  "meadow",  "lamp",   "lamps",   "lamplight", "lampshade",
                                  "cement",  "garment", "torment", "segment", "amber", "falcon",   "cedar",
                                  "cellar",  "orchid",  "walrus",  "pepper"};

struct Search {
  const char* what;
  std::vector<std::string> args;  // after "/Search"; the folder filter is added by the test
  bool inFolder = false;
};

const std::vector<Search>& Searches() {
  static const std::vector<Search> searches = {
      {"word", {"--text", "granite"}},
      {"two words", {"--text", "granite copper"}},
      {"weighted words", {"--text", "granite^3 cellar"}},
      {"counts far beyond a smallint", {"--text", "granite^999999 meadow lampshade"}},
      {"wildcard", {"--text", "lamp*"}},
      {"wildcard and word", {"--text", "cedar lamp*"}},
      {"leading wildcard", {"--text", "*ment"}},
      {"leading wildcard and word", {"--text", "cedar *ment"}},
      {"two leading wildcards", {"--text", "*ment *per"}},
      {"phrase", {"--text", "\"amber falcon\""}},
      {"name pattern", {"--name", "n01*"}},
      {"name pattern with words", {"--text", "copper", "--name", "*.md"}},
      {"folder filter", {"--text", "granite"}, true},
      {"folder filter and wildcard", {"--text", "lamp*"}, true},
      {"domain", {"--text", "granite", "--domain", "5"}},
      {"domain alone", {"--domain", "5"}},
      {"extension", {"--text", "meadow", "--ext", ".txt"}},
      {"every file", {"--name", "*"}},
  };
  return searches;
}

class EngineParity : public UiTest {
 protected:
  void SetUp() override {
    tree_ = home_.Dir() + "tree/";
    pgHome_ = home_.Dir() + "pg-data/";
    fs::create_directories(pgHome_);
    pg_ = std::make_unique<testdb::ScratchDb>(testdb::Engine::kPostgres, home_.Dir());
    ASSERT_EQ(pg_->Error(), "");
    Write(pgHome_ + "Lookwise.udl", pg_->ConnString() + "\n");
    Generate();
    for (bool server : {false, true}) {
      SCOPED_TRACE(server ? "PostgreSQL" : "SQLite");
      Outcome add = RunOn(server, {"/Paths", "add", tree_});
      ASSERT_EQ(add.exitCode, 0) << add.err;
      Outcome reindex = RunOn(server, {"/Reindex", tree_});
      ASSERT_EQ(reindex.exitCode, 0) << reindex.out << reindex.err;
    }
  }
  void TearDown() override {
    setenv("LOOKWISE_HOME", home_.Lookwise().c_str(), 1);
    pg_.reset();
  }

  // Runs the program on the SQLite index or on the server's.
  Outcome RunOn(bool server, const std::vector<std::string>& args) {
    setenv("LOOKWISE_HOME", (server ? pgHome_ : home_.Lookwise()).c_str(), 1);
    return Run(args);
  }

  // A seeded tree: text in several folders (one name with a blank, one
  // with capitals) and types, words repeated so that counts differ, a few
  // copies with the same text and time (equal relevance), times in the
  // morning and the afternoon, and one file above 999 KB.
  void Generate() {
    std::mt19937 rng(13);
    const char* folders[] = {"alpha/", "alpha/deep/", "Beta Two/", "gamma/"};
    const char* exts[] = {".txt", ".txt", ".md", ".py", ".json"};
    const time_t base = 1765600000;  // December 2025
    for (int i = 0; i < 160; ++i) {
      std::string text;
      const int words = 3 + static_cast<int>(rng() % 25);
      for (int w = 0; w < words; ++w) text += std::string(kVocab[rng() % std::size(kVocab)]) + (w % 9 == 8 ? "\n" : " ");
      if (rng() % 6 == 0) text += " amber falcon\n";
      const std::string rel = StrFormat("%sn%03d%s", folders[i % 4], i, exts[i % 5]);
      // Hours apart, so that both halves of the day and several dates occur.
      Put(rel, text, base + static_cast<time_t>(rng() % 400) * 3571);
    }
    // Copies: one text and one time in three folders.
    for (const char* folder : {"alpha/", "Beta Two/", "gamma/"})
      Put(std::string(folder) + "copy of granite.txt", "granite copper lamp lamps cement\n", base + 7200);
    std::string big;
    while (big.size() < 1100 * 1024) big += "granite meadow lampshade torment pepper cedar\n";
    Put("gamma/big granite.txt", big, base + 43200 + 1800);
  }

  void Put(const std::string& rel, const std::string& text, time_t mtime) {
    Write(tree_ + rel, text);
    utimbuf times{mtime, mtime};
    ASSERT_EQ(utime((tree_ + rel).c_str(), &times), 0);
    modified_[tree_ + rel] = CFileTimeConvert::FromFT(CFileTimeConvert::ToFT(static_cast<int64_t>(mtime)));
  }

  std::vector<std::string> ArgsOf(const Search& s, const char* format, const char* max) const {
    std::vector<std::string> args{"/Search"};
    if (s.inFolder) args.push_back(tree_ + "alpha/");
    args.insert(args.end(), s.args.begin(), s.args.end());
    for (const char* a : {"--format", format, "--max", max}) args.push_back(a);
    return args;
  }

  // The status line without its timing.
  static std::string Count(const std::string& err) {
    const size_t at = err.find("  (Searched ");
    return at == std::string::npos ? err : err.substr(0, at);
  }

  std::string pgHome_;
  std::unique_ptr<testdb::ScratchDb> pg_;
  std::map<std::string, std::string> modified_;  // full path -> the program's date text
};

TEST_F(EngineParity, EverySearchPrintsTheSameRowsInTheSameOrderOnBothEngines) {
  for (const Search& s : Searches()) {
    for (const char* format : {"tsv", "json"}) {
      SCOPED_TRACE(StrFormat("%s [%s] %s", s.what, Join(s.args, " ").c_str(), format));
      Outcome lite = RunOn(false, ArgsOf(s, format, "5000"));
      Outcome server = RunOn(true, ArgsOf(s, format, "5000"));
      ASSERT_EQ(lite.exitCode, 0) << lite.err;
      ASSERT_EQ(server.exitCode, 0) << server.err;
      EXPECT_EQ(lite.out, server.out);
      EXPECT_EQ(Count(lite.err), Count(server.err));
      if (std::string(format) != "tsv") continue;

      // Something found, not everything (but where every file is asked
      // for), no file twice, and each date the file's own in the
      // program's form.
      std::set<std::string> paths;
      int rows = 0;
      for (const std::string& line : Split(lite.out, '\n')) {
        if (line.empty()) continue;
        ++rows;
        const std::vector<std::string> f = Split(line, '\t');
        ASSERT_EQ(f.size(), 5u) << line;
        const std::string path = UnTsv(f[2]) + UnTsv(f[0]);
        EXPECT_TRUE(paths.insert(path).second) << "listed twice: " << path;
        ASSERT_TRUE(modified_.count(path)) << path;
        EXPECT_EQ(f[4], modified_[path]) << path;
      }
      EXPECT_GT(rows, 0);
      if (std::string(s.what) != "every file") {
        EXPECT_LT(rows, static_cast<int>(modified_.size()));
      } else {
        EXPECT_EQ(rows, static_cast<int>(modified_.size()));
      }
    }
  }
  // The big file's size has its thousands separator on both.
  Outcome big = RunOn(true, {"/Search", "--name", "big granite.txt", "--format", "tsv"});
  EXPECT_NE(big.out.find("\t1,100 KB\t"), std::string::npos) << big.out;
}

TEST_F(EngineParity, RowLimitGivesAsManyFilesOnBothEngines) {
  // Far more files match than the limit; which ones come first is the
  // engine's, but the count and the uniqueness are not.
  const std::vector<std::vector<std::string>> queries = {
      {"--text", "lamp*"}, {"--text", "*ment"}, {"--text", "granite lamp*"}, {"--text", "granite"}};
  for (const auto& q : queries) {
    for (const char* max : {"3", "7"}) {
      SCOPED_TRACE(Join(q, " ") + " --max " + max);
      for (bool server : {false, true}) {
        std::vector<std::string> args{"/Search"};
        args.insert(args.end(), q.begin(), q.end());
        for (const char* a : {"--format", "tsv", "--max", max}) args.push_back(a);
        Outcome run = RunOn(server, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::set<std::string> names = TsvNames(run.out);
        size_t lines = 0;
        for (const std::string& line : Split(run.out, '\n')) lines += line.empty() ? 0 : 1;
        EXPECT_EQ(lines, static_cast<size_t>(std::atoi(max))) << (server ? "PostgreSQL" : "SQLite") << "\n" << run.out;
        EXPECT_EQ(names.size(), lines) << "a file listed twice";
      }
    }
  }
}

// A search that shows N rows ranks every row but loads only the N shown:
// its rows and their order must be the first N of the whole ranked list
// (ties at the cut included), and "M found" the length of that list.
TEST_F(EngineParity, RowLimitShowsTheFirstRowsOfTheWholeRankedList) {
  for (const Search& s : Searches()) {
    for (bool server : {false, true}) {
      SCOPED_TRACE(StrFormat("%s [%s] %s", s.what, Join(s.args, " ").c_str(), server ? "PostgreSQL" : "SQLite"));
      std::vector<std::string> all = ArgsOf(s, "tsv", "1");
      all.resize(all.size() - 2);  // without --max: every row is loaded and ranked
      Outcome whole = RunOn(server, all);
      ASSERT_EQ(whole.exitCode, 0) << whole.err;
      std::vector<std::string> rows;
      for (const std::string& line : Split(whole.out, '\n'))
        if (!line.empty()) rows.push_back(line);
      ASSERT_FALSE(rows.empty());

      // Cuts at the first row, in the middle, just past the first row
      // whose relevance its successor shares (a cut through a tie), and
      // beyond the end.
      std::set<size_t> cuts = {1, rows.size() / 2 + 1, rows.size() + 3};
      for (size_t i = 0; i + 1 < rows.size(); ++i) {
        if (Split(rows[i], '\t')[1] == Split(rows[i + 1], '\t')[1]) {
          cuts.insert(i + 1);
          break;
        }
      }
      for (size_t n : cuts) {
        Outcome best = RunOn(server, ArgsOf(s, "tsv", std::to_string(n).c_str()));
        ASSERT_EQ(best.exitCode, 0) << best.err;
        std::string expected;
        for (size_t i = 0; i < std::min(n, rows.size()); ++i) expected += rows[i] + "\n";
        EXPECT_EQ(best.out, expected) << "--max " << n;
        // A phrase's count takes in the rows not read once enough passed.
        if (std::string(s.what) == "phrase") continue;
        const std::string count = n < rows.size() ? StrFormat("%zu returned / %zu found %s", n, rows.size(), n == 1 ? "File" : "Files")
                                                  : Count(whole.err);
        EXPECT_EQ(Count(best.err), count) << "--max " << n;
      }
    }
  }
}

// A one-shot search on the server waits for it a fixed number of times,
// whatever it finds: no statement per row, per folder or per column, and
// one look-up for all the new words of the text. Counted on the wire,
// between the program and the server.
TEST_F(EngineParity, OneShotSearchesOnTheServerTakeFewRoundTrips) {
  const std::string& info = testdb::PgServer();
  const std::string serverPort = testdb::ConninfoValue(info, "port");
  testdb::PgRoundTrips relay(std::atoi(serverPort.c_str()));
  ASSERT_GT(relay.Port(), 0);
  const std::string pass = home_.Dir() + "relay-pgpass";
  ASSERT_TRUE(testdb::RelayPassFile(testdb::ConninfoValue(info, "passfile"), std::atoi(serverPort.c_str()),
                                    relay.Port(), pass));
  const char* oldPass = std::getenv("PGPASSFILE");
  const std::string keptPass = oldPass ? oldPass : "";
  setenv("PGPASSFILE", pass.c_str(), 1);
  std::string conn = pg_->ConnString();
  const size_t at = conn.find(";Port=" + serverPort + ";");
  ASSERT_NE(at, std::string::npos) << conn;
  conn.replace(at, serverPort.size() + 7, ";Port=" + std::to_string(relay.Port()) + ";");
  Write(pgHome_ + "Lookwise.udl", conn + "\n");

  auto trips = [&](std::vector<std::string> args, const char* what) {
    SCOPED_TRACE(what);
    args.insert(args.begin(), "/Search");
    args.insert(args.end(), {"--format", "tsv"});
    relay.Reset();
    Outcome run = RunOn(true, args);
    relay.WaitIdle();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(run.out.empty()) << "found nothing";
    EXPECT_EQ(relay.Connections(), 1);
    return relay.Trips();
  };
  // Each word is new to the index's remembered words, so each costs its
  // look-up.
  const int oneFile = trips({"--text", "n001"}, "a word of one file");
  const int manyFiles = trips({"--text", "granite"}, "a word of files in every folder");
  const int twoWords = trips({"--text", "cedar walrus"}, "two words");
  const int phrase = trips({"--text", "\"amber falcon\""}, "a phrase");
  const int wildcard = trips({"--text", "*ment"}, "a leading wildcard");
  const int name = trips({"--name", "n01*"}, "a name pattern");
  const int folder = trips({tree_ + "alpha/", "--text", "granite"}, "a folder filter");

  setenv("PGPASSFILE", keptPass.c_str(), 1);
  Write(pgHome_ + "Lookwise.udl", pg_->ConnString() + "\n");

  SCOPED_TRACE(StrFormat(
      "round trips: one file %d, many files %d, two words %d, phrase %d, wildcard %d, name %d, folder %d", oneFile,
      manyFiles, twoWords, phrase, wildcard, name, folder));
  // The session's settings, every start-up read in one message (layout,
  // settings, path rules, the first search's own reads), the search itself
  // with the look-up of its one new word, and the folders of its rows.
  EXPECT_LE(oneFile, 4);
  EXPECT_EQ(manyFiles, oneFile);
  // The new words of a longer text are looked up together before the
  // search.
  EXPECT_EQ(twoWords, oneFile + 1);
  EXPECT_EQ(phrase, oneFile + 1);
  // A new pattern is looked up and expanded in one round trip with the
  // index size, and stored once (the plan).
  EXPECT_LE(wildcard, oneFile + 2);
  // The server's trigram index finds the files of a name pattern with three
  // letters in a row: no plan, and the question whether that index is there
  // goes with the start-up's reads.
  EXPECT_EQ(name, oneFile);
  // The path rules are read at start-up anyway; the folder costs nothing.
  EXPECT_EQ(folder, oneFile);
}

}  // namespace
}  // namespace uitest
