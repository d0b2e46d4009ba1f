// A reindex interrupted at a known moment (kill -9, SIGTERM, Ctrl-C, a full
// disk, a lost server) while it adds, changes or deletes files: after the
// next reindex the index must hold exactly what a clean index of the same
// tree holds, row for row and word count for word count.
//
// The moment is made exact without sleeping: the tree's last folder holds a
// document of a type read by an outside filter, and that filter waits while
// a flag file exists. When it has started, every earlier file of the walk
// is indexed and its new counts wait in the write buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/RunProgram.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using testdb::Engine;

enum class Cut { kKill9, kTerm, kCancel, kDiskFull, kLostServer };
enum class Phase { kAdding, kChanging, kDeleting };

struct Case {
  Cut cut;
  Phase phase;
  Engine engine;
};

std::string CutName(Cut c) {
  switch (c) {
    case Cut::kKill9: return "Kill9";
    case Cut::kTerm: return "Term";
    case Cut::kCancel: return "Cancel";
    case Cut::kDiskFull: return "DiskFull";
    case Cut::kLostServer: return "LostServer";
  }
  return "";
}

std::string PhaseName(Phase p) {
  switch (p) {
    case Phase::kAdding: return "Adding";
    case Phase::kChanging: return "Changing";
    case Phase::kDeleting: return "Deleting";
  }
  return "";
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << CutName(c.cut) << "/" << PhaseName(c.phase) << "/" << testdb::EngineName(c.engine);
}

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Words that land in many partitions, different per file.
std::string Words(int seed, int count) {
  static const char* const kWords[] = {"apple",  "bramble", "cedar",  "dune",   "ember",  "fjord", "garnet",
                                       "harbor", "iris",    "juniper", "kelp",  "lagoon", "meadow", "nectar",
                                       "orchid", "pebble",  "quartz", "raven",  "sorrel", "thistle", "umber",
                                       "violet", "willow",  "xenon",  "yarrow", "zephyr", "7seas",  "_under"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += kWords[(seed * 7 + i * 3) % std::size(kWords)];
    text += std::to_string((seed + i) % 5);
    text += ' ';
  }
  return text;
}

// A program run in the background.
struct Running {
  pid_t pid = -1;
  int Wait() {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -100;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
};

Running Spawn(const std::vector<std::string>& args, const std::string& scratch) {
  std::vector<std::string> all = {LOOKWISE_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (scratch + "bg-out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, (scratch + "bg-err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Running r;
  if (posix_spawn(&r.pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) r.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

// Relative path -> "size|kind|word=count ..." of every file below `tree`.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(MAdoDb& db, const std::string& tree) {
  Snapshot rows;
  std::map<std::string, std::map<std::string, int>> counts;
  db.m_arReader.ForEachRow("SELECT P.Path,U.UriExtText,U.SizeBytes,U.FtsAppID FROM Uri U,Path P WHERE U.PathID=P.PathID",
                           [&](MAdoRec& r) {
                             std::string path = r.Get_s(0) + r.Get_s(1);
                             if (path.rfind(tree, 0) == 0)
                               rows[path.substr(tree.size())] =
                                   std::to_string(r.Get_i(2)) + "|" + std::to_string(r.Get_i(3)) + "|";
                             return true;
                           });
  std::string parts = "abcdefghijklmnopqrstuvwxyz0";
  for (char c : parts) {
    db.m_arReader.ForEachRow(std::string("SELECT P.Path,U.UriExtText,W.WordText,C.UseCt FROM Uri U,Path P,FtsWord "
                                         "W,FtsWordCount_") +
                                 c + " C WHERE U.PathID=P.PathID AND C.FileID=U.FileID AND W.WordID=C.WordID",
                             [&](MAdoRec& r) {
                               std::string path = r.Get_s(0) + r.Get_s(1);
                               if (path.rfind(tree, 0) == 0) counts[path.substr(tree.size())][r.Get_s(2)] = r.Get_i(3);
                               return true;
                             });
  }
  for (auto& [path, words] : counts) {
    std::string& text = rows[path];
    for (const auto& [w, n] : words) text += w + "=" + std::to_string(n) + " ";
  }
  return rows;
}

class Interrupt : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    tree_ = home_.Dir() + "tree/";
    ctl_ = home_.Dir() + "ctl/";
    fs::create_directories(tree_);
    fs::create_directories(ctl_);
    Write(ctl_ + "block.sh",
          "d=$(dirname \"$0\")\n"
          "if [ -e \"$d/block\" ]; then\n"
          "  : > \"$d/reached\"\n"
          "  i=0; while [ -e \"$d/block\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
          "fi\n"
          "cat \"$1\"\n");
    data_ = home_.Lookwise();
    if (GetParam().cut == Cut::kDiskFull) {
      // The data folder on a small file system of its own.
      ASSERT_EQ(mount("tmpfs", data_.c_str(), "tmpfs", 0, "size=6m"), 0) << "mount: " << strerror(errno);
      mounted_ = true;
    }
    clean_ = home_.Dir() + "clean/";
    fs::create_directories(clean_);
    if (GetParam().engine == Engine::kPostgres) {
      db1_ = std::make_unique<testdb::ScratchDb>(Engine::kPostgres, data_);
      db2_ = std::make_unique<testdb::ScratchDb>(Engine::kPostgres, clean_);
      ASSERT_EQ(db1_->Error(), "");
      ASSERT_EQ(db2_->Error(), "");
      Write(data_ + "Lookwise.udl", db1_->ConnString() + "\n");
      Write(clean_ + "Lookwise.udl", db2_->ConnString() + "\n");
    }
    for (const std::string& d : {data_, clean_})
      Write(d + "Filters.conf", ".blk /bin/sh " + ctl_ + "block.sh %f\n");
  }
  void TearDown() override {
    db_.Close();
    fs::remove(ctl_ + "block");
    if (mounted_) umount2(data_.c_str(), MNT_DETACH);
    db1_.reset();
    db2_.reset();
  }

  std::string Conn(const std::string& data) {
    if (GetParam().engine == Engine::kPostgres) return (data == data_ ? db1_ : db2_)->ConnString();
    return "Provider=SQLite;Data Source=" + data + "LwFs40.sdf";
  }
  testprog::Outcome Run(const std::vector<std::string>& args, const std::string& data) {
    db_.Close();
    setenv("LOOKWISE_HOME", data.c_str(), 1);
    testprog::Outcome o = testprog::RunLookwise(args, home_.Dir());
    setenv("LOOKWISE_HOME", data_.c_str(), 1);
    return o;
  }
  // A new index of the tree whose ".blk" documents go through the filter.
  void Prepare(const std::string& data) {
    testprog::Outcome o = Run({"/Paths", "add", tree_}, data);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    MAdoDb db;
    ASSERT_TRUE(db.OpenConn(Conn(data))) << db.LastStatus().message();
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO Extension(ExtText,FtsAppID,NoSearch,FtsMaxSizeKb) VALUES('.blk',700,0,0)",
                                Report::kSilent))
        << db.LastStatus().message();
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO FtsExt(ExtID) SELECT ExtID FROM Extension WHERE ExtText='.blk'", Report::kSilent))
        << db.LastStatus().message();
  }
  void Reindex(const std::string& data) {
    testprog::Outcome o = Run({"/Reindex", tree_}, data);
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
  }
  Snapshot Of(const std::string& data) {
    db_.Close();
    EXPECT_TRUE(db_.OpenConn(Conn(data))) << db_.LastStatus().message();
    Snapshot s = Take(db_, tree_);
    db_.Close();
    return s;
  }

  // Starts a reindex, waits until it reaches the filter, interrupts it and
  // returns its exit code (minus the signal when it was killed).
  int InterruptedReindex() {
    Write(ctl_ + "block", "");
    fs::remove(ctl_ + "reached");
    Running run = Spawn({"/Reindex", tree_}, home_.Dir());
    EXPECT_GT(run.pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(ctl_ + "reached") && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(ctl_ + "reached")) << testfiles::ReadFile(home_.Dir() + "bg-err.txt");
    switch (GetParam().cut) {
      case Cut::kKill9: kill(run.pid, SIGKILL); break;
      case Cut::kTerm: kill(run.pid, SIGTERM); break;
      case Cut::kCancel:
        kill(run.pid, SIGINT);
        // The progress window notices the key at its next tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        break;
      case Cut::kDiskFull: {
        std::ofstream fill(data_ + "fill", std::ios::binary);
        const std::string block(64 * 1024, 'x');
        while (fill.write(block.data(), block.size()) && fill.flush()) {
        }
        break;
      }
      case Cut::kLostServer:
        EXPECT_TRUE(testdb::PgAdmin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname='" +
                                    db1_->Name() + "' AND backend_type='client backend' AND pid<>pg_backend_pid()"));
        break;
    }
    fs::remove(ctl_ + "block");
    const int code = run.Wait();
    fs::remove(data_ + "fill");
    return code;
  }

  testdb::TempHome home_;
  std::string tree_, ctl_, data_, clean_;
  bool mounted_ = false;
  std::unique_ptr<testdb::ScratchDb> db1_, db2_;
  MAdoDb db_;
};

TEST_P(Interrupt, TheNextReindexMakesTheIndexOfACleanRun) {
  const Case c = GetParam();
  Write(tree_ + "notes.txt", Words(1, 40));
  Write(tree_ + "plan.md", Words(2, 25));
  Write(tree_ + "Makefile", "all:\n");
  Write(tree_ + "a/deep.txt", Words(3, 60));
  Write(tree_ + "a/other.txt", Words(4, 15));
  Write(tree_ + "gone/old.txt", Words(5, 20));
  ASSERT_NO_FATAL_FAILURE(Prepare(data_));

  if (c.phase != Phase::kAdding) {
    ASSERT_NO_FATAL_FAILURE(Reindex(data_));
    if (c.phase == Phase::kChanging) {
      Write(tree_ + "notes.txt", Words(6, 50));
      Write(tree_ + "a/deep.txt", Words(7, 10));
      Write(tree_ + "a/new.txt", Words(8, 30));
    } else {
      fs::remove(tree_ + "plan.md");
      fs::remove(tree_ + "a/other.txt");
      fs::remove_all(tree_ + "gone");
    }
  }
  Write(tree_ + "zz/stop.blk", Words(9, 12));
  Write(tree_ + "zzz/after.txt", Words(10, 12));

  const int code = InterruptedReindex();
  EXPECT_NE(code, 0) << testfiles::ReadFile(home_.Dir() + "bg-err.txt");

  ASSERT_NO_FATAL_FAILURE(Reindex(data_));
  ASSERT_NO_FATAL_FAILURE(Prepare(clean_));
  ASSERT_NO_FATAL_FAILURE(Reindex(clean_));
  const Snapshot clean = Of(clean_);
  ASSERT_FALSE(clean.empty());
  EXPECT_EQ(Of(data_), clean);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (Phase p : {Phase::kAdding, Phase::kChanging, Phase::kDeleting}) {
    for (Engine e : {Engine::kSqlite, Engine::kPostgres})
      for (Cut k : {Cut::kKill9, Cut::kTerm, Cut::kCancel}) cases.push_back({k, p, e});
    // A full disk is the embedded file's; a lost connection the server's.
    cases.push_back({Cut::kDiskFull, p, Engine::kSqlite});
    cases.push_back({Cut::kLostServer, p, Engine::kPostgres});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Interrupt, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return CutName(info.param.cut) + "_" + PhaseName(info.param.phase) + "_" + testdb::EngineName(info.param.engine);
});

}  // namespace

// A failure that ends the work ends the run as failed: a non-zero exit code,
// the engine's words, and a history row that says so.
class Failure : public Interrupt {
 protected:
  std::string LastResult(std::string* diag) {
    db_.Close();
    EXPECT_TRUE(db_.OpenConn(Conn(data_))) << db_.LastStatus().message();
    std::string result;
    db_.m_arReader.ForEachRow("SELECT Result,DiagText FROM IndexHistory ORDER BY StartDate", [&](MAdoRec& r) {
      result = r.Get_s(0);
      if (diag) *diag = r.Get_s(1);
      return true;
    });
    db_.Close();
    return result;
  }
};

TEST_P(Failure, EndsTheRunAsFailed) {
  Write(tree_ + "notes.txt", Words(1, 40));
  Write(tree_ + "zz/stop.blk", Words(9, 12));
  Write(tree_ + "zzz/after.txt", Words(10, 12));
  ASSERT_NO_FATAL_FAILURE(Prepare(data_));
  EXPECT_EQ(InterruptedReindex(), 1);
  const std::string err = testfiles::ReadFile(home_.Dir() + "bg-err.txt");
  const char* words = GetParam().cut == Cut::kDiskFull ? "full" : "terminat";
  EXPECT_NE(err.find("Indexing Failed: "), std::string::npos) << err;
  EXPECT_NE(err.find(words), std::string::npos) << err;
  std::string diag;
  const std::string result = LastResult(&diag);
  if (GetParam().cut == Cut::kDiskFull && result.empty()) return;  // no room left for the record either
  EXPECT_EQ(result, "Indexing Failed");
  EXPECT_NE(diag.find(words), std::string::npos) << diag;
}

INSTANTIATE_TEST_SUITE_P(Table, Failure,
                         ::testing::Values(Case{Cut::kDiskFull, Phase::kAdding, Engine::kSqlite},
                                           Case{Cut::kLostServer, Phase::kAdding, Engine::kPostgres}),
                         [](const auto& info) { return CutName(info.param.cut); });

// Damaged pages: the run stops at the first failure and says so.
TEST(DamagedIndex, StopsTheReindexAtTheFirstFailure) {
  testdb::TempHome home;
  const std::string tree = home.Dir() + "tree/";
  for (int i = 0; i < 60; ++i) Write(tree + "f" + std::to_string(i) + ".txt", Words(i, 200));
  ASSERT_EQ(testprog::RunLookwise({"/Paths", "add", tree}, home.Dir()).exitCode, 0);
  ASSERT_EQ(testprog::RunLookwise({"/Reindex", tree}, home.Dir()).exitCode, 0);
  const std::string file = home.Lookwise() + "LwFs40.sdf";
  // The catalog's own pages stay whole (how full they are depends on the
  // length of the schema's statements): the run must meet the damage in the
  // data, not fail to open the index.
  std::set<std::uintmax_t> catalog;
  {
    MAdoDb db;
    ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + file)) << db.LastStatus().message();
    db.m_arReader.ForEachRow(
        "SELECT pageno FROM dbstat WHERE name IN ('sqlite_schema','sqlite_master')",
        [&](MAdoRec& r) {
          catalog.insert(static_cast<std::uintmax_t>(r.Get_i(0)));
          return true;
        },
        Report::kSilent);
  }
  {
    // Every page after the first few is overwritten.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = fs::file_size(file);
    for (std::uintmax_t at = 16 * 4096; at + 4096 <= size; at += 4096) {
      if (catalog.count(at / 4096 + 1)) continue;
      f.seekp(static_cast<std::streamoff>(at + 100));
      f.write("garbage garbage garbage garbage", 31);
    }
  }
  for (int i = 0; i < 60; ++i) Write(tree + "g" + std::to_string(i) + ".txt", Words(i + 100, 50));
  testprog::Outcome run = testprog::RunLookwise({"/Reindex", tree}, home.Dir());
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Indexing Failed: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("malformed"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Successfully"), std::string::npos) << run.err;
  // The first damaged page ends the work; what follows is not attempted.
  std::string log;
  for (const auto& e : fs::directory_iterator(home.Lookwise() + "Logs")) log += testfiles::ReadFile(e.path());
  EXPECT_NE(log.find("MAdoDb: the work stops: database disk image is malformed"), std::string::npos) << log;
  EXPECT_NE(log.find("Indexing Failed"), std::string::npos) << log;
}

// Kills reindexes of `tree` at moments spread over the whole run (seeded,
// so a failure can be run again), `rounds` times; before each round
// `change(round)` may change the tree. After every kill the file passes
// SQLite's own integrity check; the reindex after the last kill completes
// and leaves the index of a clean run.
void KillRoundsThenCompare(testdb::TempHome& home, const std::string& tree, int rounds,
                           const std::function<void(int)>& change) {
  const std::string clean = home.Dir() + "clean/";
  auto run = [&](const std::vector<std::string>& args, const std::string& data) {
    setenv("LOOKWISE_HOME", data.c_str(), 1);
    testprog::Outcome o = testprog::RunLookwise(args, home.Dir());
    setenv("LOOKWISE_HOME", home.Lookwise().c_str(), 1);
    return o;
  };
  ASSERT_EQ(run({"/Paths", "add", tree}, home.Lookwise()).exitCode, 0);
  ASSERT_EQ(run({"/Paths", "add", tree}, clean).exitCode, 0);
  // How long an uninterrupted first index of the tree takes here.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run({"/Reindex", tree}, clean).exitCode, 0);
  const auto full = std::chrono::steady_clock::now() - start;

  std::mt19937 random(19);
  int killed = 0;
  for (int round = 0; round < rounds; ++round) {
    change(round);
    // An update has less to do than the first index.
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(full) *
                       std::uniform_real_distribution<double>(0.0, round < 3 ? 1.0 : 0.4)(random);
    Running reindex = Spawn({"/Reindex", tree}, home.Dir());
    ASSERT_GT(reindex.pid, 0);
    std::this_thread::sleep_for(delay);
    kill(reindex.pid, SIGKILL);
    if (reindex.Wait() == -SIGKILL) ++killed;

    MAdoDb db;
    ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + home.Lookwise() + "LwFs40.sdf")) << db.LastStatus().message();
    std::string verdict;
    db.m_arReader.ForEachRow("PRAGMA integrity_check", [&](MAdoRec& r) {
      verdict += r.Get_s(0) + "\n";
      return true;
    });
    EXPECT_EQ(verdict, "ok\n") << "killed after " << delay.count() << " us in round " << round;
  }

  // Most kills found the run still going (a slow machine may finish some).
  EXPECT_GE(killed, rounds / 2);

  testprog::Outcome last = run({"/Reindex", tree}, home.Lookwise());
  ASSERT_EQ(last.exitCode, 0) << last.out << last.err;
  ASSERT_EQ(run({"/Reindex", tree}, clean).exitCode, 0);
  MAdoDb db;
  ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + clean + "LwFs40.sdf"));
  const Snapshot expected = Take(db, tree);
  db.Close();
  ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + home.Lookwise() + "LwFs40.sdf"));
  EXPECT_EQ(Take(db, tree), expected);
}

// Kills land before the first file, in the walk, with counts in the write
// buffer, while a batch commits, at the end; later rounds change, add and
// delete files, so kills also land in updates and deletions.
TEST(KilledAnywhere, EveryMomentLeavesASoundIndexThatTheNextReindexCompletes) {
  testdb::TempHome home;
  const std::string tree = home.Dir() + "tree/";
  for (int i = 0; i < 400; ++i)
    Write(tree + "d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt", Words(i, 20 + i % 150));
  KillRoundsThenCompare(home, tree, 8, [&](int round) {
    if (round < 3) return;
    for (int i = round; i < 400; i += 37)
      Write(tree + "d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt", Words(i + round * 1000, 30));
    Write(tree + "new" + std::to_string(round) + "/n.txt", Words(round, 40));
    fs::remove_all(tree + "d" + std::to_string(round));
  });
}

// Files of 600 distinct words that all start with "k": one pending list
// fills every 109 files and sets its rows aside in a scratch file, so most
// kills land while rows of finished files wait there.
TEST(KilledAnywhere, RowsSetAsideAreRedoneByTheNextReindex) {
  testdb::TempHome home;
  const std::string tree = home.Dir() + "tree/";
  std::string text;
  for (int w = 0; w < 600; ++w) {
    text += 'k';
    for (int v = w; v > 0 || text.back() == 'k'; v /= 26) text += static_cast<char>('a' + v % 26);
    text += "ly ";
  }
  for (int i = 0; i < 400; ++i)
    Write(tree + "d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt", text + Words(i, 10));
  KillRoundsThenCompare(home, tree, 6, [](int) {});
}

// A reindex of another folder while a reindex runs waits for it, then
// indexes its folder: nothing asked for is lost.
using HandOver = Interrupt;

TEST_P(HandOver, ASecondReindexWaitsAndIndexesItsFolder) {
  const std::string other = home_.Dir() + "other/";
  Write(tree_ + "notes.txt", Words(1, 40));
  Write(tree_ + "zz/stop.blk", Words(9, 12));
  Write(other + "second.txt", Words(11, 30));
  ASSERT_NO_FATAL_FAILURE(Prepare(data_));
  ASSERT_EQ(Run({"/Paths", "add", other}, data_).exitCode, 0);

  Write(ctl_ + "block", "");
  Running first = Spawn({"/Reindex", tree_}, home_.Dir());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(ctl_ + "reached") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(ctl_ + "reached"));

  std::thread release([&] {
    // The second one is waiting by now; the first one may finish.
    const std::string err = home_.Dir() + "err.txt";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (testfiles::ReadFile(err).find("waits") == std::string::npos && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove(ctl_ + "block");
  });
  testprog::Outcome second = testprog::RunLookwise({"/Reindex", other}, home_.Dir());
  release.join();
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.err.find("Another reindex is running; this one waits for it to finish..."), std::string::npos)
      << second.err;
  const Snapshot firstTree = Of(data_);
  EXPECT_EQ(firstTree.count("notes.txt"), 1u);
  EXPECT_EQ(firstTree.count("zz/stop.blk"), 1u);
  ASSERT_TRUE(db_.OpenConn(Conn(data_)));
  const Snapshot secondTree = Take(db_, other);
  db_.Close();
  // Indexed with its words.
  ASSERT_EQ(secondTree.count("second.txt"), 1u);
  EXPECT_NE(secondTree.at("second.txt").find("|100|"), std::string::npos);
  EXPECT_NE(secondTree.at("second.txt").find("=1 "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, HandOver, ::testing::Values(Case{Cut::kKill9, Phase::kAdding, Engine::kSqlite}),
                         [](const auto&) { return std::string("SQLite"); });
