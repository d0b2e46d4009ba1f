// The auto-index monitor as the real program: started with "/AutoIndex" in a
// private home whose only index path is a temporary tree, it must bring
// every change on disk into the index (seen through "/Search"), leave
// excluded and omitted folders alone, recover from a lost event queue and
// from the watch limit, answer the messages of other processes and stop
// cleanly on Ctrl-C and SIGTERM. Each test runs on both watch back ends
// where fanotify may be used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "common/Monitor.h"
#include "common/RunProgram.h"
#include "platform/Messages.h"
#include "platform/NamedLock.h"
#include "common/TestSupport.h"
#include "util/ProgramNames.h"
#include "common/WatchTest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testfiles::WriteFile;
using testprog::Outcome;
using watchtest::WaitFor;

constexpr auto kLong = std::chrono::seconds(60);

class MonitorProcess : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    tree_ = home_.Path("tree/");
    fs::create_directories(tree_ + "docs");
    fs::create_directories(tree_ + "excluded");
    fs::create_directories(tree_ + "skipme");
    WriteFile(tree_ + "docs/first.txt", "apricot");
    ASSERT_EQ(0, Run({"/Paths", "remove", "/"}).exitCode);
    ASSERT_EQ(0, Run({"/Paths", "add", tree_}).exitCode);
    ASSERT_EQ(0, Run({"/Paths", "add", tree_ + "excluded", "--exclude"}).exitCode);
    ASSERT_EQ(0, Run({"/Paths", "omit", "skipme"}).exitCode);
    setenv("LOOKWISE_WATCH_BACKEND", GetParam(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unsetenv("LOOKWISE_WATCH_BACKEND");
    unsetenv("LOOKWISE_WATCH_LIMIT");
    unsetenv("LOOKWISE_UNWATCHED_RESCAN_SECONDS");
    unsetenv("LOOKWISE_STATISTICS_SECONDS");
  }

  Outcome Run(const std::vector<std::string>& args) { return testprog::RunLookwise(args, home_.Root()); }

  // Starts the monitor and waits until its first reindex is done and it
  // watches. Skips the test where the back end cannot be used.
  void StartMonitor(std::vector<std::string> extra = {"--priority", "max"}) {
    const int started = LogCount("AutoIndex Started");
    std::vector<std::string> args{LOOKWISE_BIN, "/AutoIndex"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = home_.Path("monitor.out");
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    ASSERT_EQ(0, posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_TRUE(WaitFor([&] { return LogCount("AutoIndex Started") > started || LogHas("fanotify cannot be used"); },
                        kLong))
        << Log();
    if (LogHas("fanotify cannot be used")) GTEST_SKIP() << "fanotify is not available here";
    ASSERT_TRUE(EventuallyLogged("Reindex.Stop")) << Log();
  }

  // Every log of the run, in order.
  std::string Log() const {
    std::string all;
    for (int n = 1; n < 100; ++n) {
      std::string file = home_.Path("lookwise/Logs/") + std::to_string(n) + "_Log.txt";
      if (!fs::exists(file)) break;
      all += testfiles::ReadFile(file);
    }
    return all;
  }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  // The activity line of a change is written once the change is applied, so
  // a search may see the new state a moment before the line is there.
  bool EventuallyLogged(const std::string& text) {
    return WaitFor([&] { return LogHas(text); }, kLong);
  }
  int LogCount(const std::string& text) const {
    std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  // The files "/Search" finds for a word, as "folder/name" lines.
  std::string Found(const std::string& word) {
    Outcome r = Run({"/Search", "--text", word, "--format", "tsv"});
    std::string lines;
    size_t start = 0;
    while (start < r.out.size()) {
      size_t end = r.out.find('\n', start);
      if (end == std::string::npos) end = r.out.size();
      std::string line = r.out.substr(start, end - start);
      start = end + 1;
      size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1), tab3 = line.find('\t', tab2 + 1);
      if (tab3 == std::string::npos) continue;
      lines += line.substr(tab2 + 1, tab3 - tab2 - 1) + line.substr(0, tab1) + "\n";
    }
    return lines;
  }
  bool EventuallyFound(const std::string& word, const std::string& path) {
    return WaitFor([&] { return Found(word) == path + "\n"; }, kLong);
  }
  bool EventuallyGone(const std::string& word) {
    return WaitFor([&] { return Found(word).empty(); }, kLong);
  }
  bool Exited(int* status, std::chrono::seconds limit = std::chrono::seconds(60)) {
    bool done = WaitFor([&] { return waitpid(pid_, status, WNOHANG) == pid_; }, limit);
    if (done) pid_ = -1;
    return done;
  }

  testsupport::TempHome home_;
  std::string tree_;
  pid_t pid_ = -1;
};

#define START_MONITOR(...)                          \
  StartMonitor(__VA_ARGS__);                        \
  if (IsSkipped() || HasFatalFailure()) return

TEST_P(MonitorProcess, FilesCreatedChangedRenamedAndDeletedReachTheIndex) {
  START_MONITOR();
  EXPECT_EQ(tree_ + "docs/first.txt\n", Found("apricot"));  // the reindex at start
  const std::string doc = tree_ + "docs/note.txt";
  WriteFile(doc, "banana");
  ASSERT_TRUE(EventuallyFound("banana", doc)) << Log();
  WriteFile(doc, "cherry");
  ASSERT_TRUE(EventuallyFound("cherry", doc)) << Log();
  EXPECT_TRUE(Found("banana").empty());
  ASSERT_EQ(0, rename(doc.c_str(), (tree_ + "docs/renamed.txt").c_str()));
  ASSERT_TRUE(EventuallyFound("cherry", tree_ + "docs/renamed.txt")) << Log();
  ASSERT_EQ(0, unlink((tree_ + "docs/renamed.txt").c_str()));
  ASSERT_TRUE(EventuallyGone("cherry")) << Log();

  // An editor's save: the new text goes to a temporary file that is then
  // renamed over the old one; the index sees one application for it.
  WriteFile(tree_ + "docs/first.txt.tmp~", "damson");
  ASSERT_EQ(0, rename((tree_ + "docs/first.txt.tmp~").c_str(), (tree_ + "docs/first.txt").c_str()));
  ASSERT_TRUE(EventuallyFound("damson", tree_ + "docs/first.txt")) << Log();
  EXPECT_TRUE(Found("apricot").empty());
  std::this_thread::sleep_for(std::chrono::seconds(1));  // anything else still queued would show now
  std::string log = Log();
  int applied = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    if (line.find("Seconds>") != std::string::npos && line.find("first.txt") != std::string::npos) ++applied;
  }
  EXPECT_EQ(1, applied) << log;
}

TEST_P(MonitorProcess, FolderTreesCreatedRenamedMovedAndDeleted) {
  START_MONITOR();
  fs::create_directories(tree_ + "proj/src/deep");
  WriteFile(tree_ + "proj/src/deep/code.txt", "elderberry");
  ASSERT_TRUE(EventuallyFound("elderberry", tree_ + "proj/src/deep/code.txt")) << Log();

  // Renamed: the stored folders take the new name, the file keeps its row.
  ASSERT_EQ(0, rename((tree_ + "proj").c_str(), (tree_ + "project").c_str()));
  ASSERT_TRUE(EventuallyFound("elderberry", tree_ + "project/src/deep/code.txt")) << Log();
  EXPECT_TRUE(EventuallyLogged("(Renamed: proj)")) << Log();
  EXPECT_TRUE(EventuallyLogged("FolderRename  " + tree_ + "project/")) << Log();

  // Moved in from outside the index paths, and out again.
  fs::create_directories(home_.Path("outside/pack/inner"));
  WriteFile(home_.Path("outside/pack/inner/fig.txt"), "fig");
  ASSERT_EQ(0, rename(home_.Path("outside/pack").c_str(), (tree_ + "pack").c_str()));
  ASSERT_TRUE(EventuallyFound("fig", tree_ + "pack/inner/fig.txt")) << Log();
  ASSERT_EQ(0, rename((tree_ + "pack").c_str(), home_.Path("away").c_str()));
  ASSERT_TRUE(EventuallyGone("fig")) << Log();

  // Deleted: the rows of the whole tree go.
  fs::remove_all(tree_ + "project");
  ASSERT_TRUE(EventuallyGone("elderberry")) << Log();
}

// Many new files in one folder (an archive unpacked) are applied together
// by one walk of the folder, and every one of them reaches the index.
TEST_P(MonitorProcess, ABurstOfFilesInOneFolder) {
  START_MONITOR();
  fs::create_directories(tree_ + "unpacked");
  WriteFile(tree_ + "unpacked/seed.txt", "pomelo");  // once it is in, the folder is watched and stored
  ASSERT_TRUE(EventuallyFound("pomelo", tree_ + "unpacked/seed.txt")) << Log();
  for (int i = 0; i < 200; ++i) WriteFile(tree_ + "unpacked/u" + std::to_string(i) + ".txt", "quince");
  ASSERT_TRUE(WaitFor([&] {
    std::string found = Found("quince");
    return std::count(found.begin(), found.end(), '\n') == 200;
  }, kLong)) << Log();
  EXPECT_TRUE(EventuallyLogged(" Files)")) << Log();
}

TEST_P(MonitorProcess, ExcludedAndOmittedFoldersAreNeverQueued) {
  START_MONITOR();
  WriteFile(tree_ + "excluded/hidden.txt", "grape");
  WriteFile(tree_ + "skipme/hidden.txt", "grape");
  fs::create_directories(tree_ + "docs/skipme");
  WriteFile(tree_ + "docs/skipme/hidden.txt", "grape");
  WriteFile(tree_ + "docs/marker.txt", "honeydew");  // made last: once it is in, the others were seen
  ASSERT_TRUE(EventuallyFound("honeydew", tree_ + "docs/marker.txt")) << Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Found("grape").empty());
  EXPECT_FALSE(LogHas("excluded/")) << Log();
  EXPECT_FALSE(LogHas("skipme/")) << Log();
}

TEST_P(MonitorProcess, LostEventsLeadToARescanThatFindsEveryChange) {
  if (std::string(GetParam()) != "inotify") GTEST_SKIP() << "the overflow is forced through inotify's queue size";
  const char* knob = "/proc/sys/fs/inotify/max_queued_events";
  std::string old;
  { std::ifstream(knob) >> old; }
  if (old.empty() || !std::ofstream(knob).good()) GTEST_SKIP() << "cannot lower the event queue size";
  { std::ofstream(knob) << 1; }
  StartMonitor();
  { std::ofstream(knob) << old; }
  if (HasFatalFailure()) return;
  for (int i = 0; i < 300; ++i) WriteFile(tree_ + "docs/burst" + std::to_string(i) + ".txt", "kiwi");
  ASSERT_TRUE(WaitFor([&] { return LogHas("event queue overflowed"); }, kLong)) << Log();
  ASSERT_TRUE(WaitFor([&] {
    std::string found = Found("kiwi");
    return std::count(found.begin(), found.end(), '\n') == 300;
  }, kLong)) << Log();
}

TEST_P(MonitorProcess, FoldersBeyondTheWatchLimitAreRescannedPeriodically) {
  if (std::string(GetParam()) != "inotify") GTEST_SKIP() << "fanotify has no per-folder watches";
  // "/", "/tmp/", the home and the tree are watched, and one folder more.
  fs::create_directories(tree_ + "w/u");
  fs::remove_all(tree_ + "docs");
  fs::remove_all(tree_ + "excluded");
  fs::remove_all(tree_ + "skipme");
  setenv("LOOKWISE_WATCH_LIMIT", "5", 1);
  setenv("LOOKWISE_UNWATCHED_RESCAN_SECONDS", "1", 1);
  START_MONITOR();
  WriteFile(tree_ + "w/u/late.txt", "lemon");
  ASSERT_TRUE(EventuallyFound("lemon", tree_ + "w/u/late.txt")) << Log();
  EXPECT_EQ(1, LogCount("the watch limit is reached")) << Log();
  EXPECT_TRUE(EventuallyLogged(tree_ + "w/u/")) << Log();
}

TEST_P(MonitorProcess, MessagesFromOtherProcesses) {
  START_MONITOR();
  // It runs at idle priority (nice 19).
  std::string stat = testfiles::ReadFile("/proc/" + std::to_string(pid_) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
  ASSERT_GT(f.size(), 16u);
  EXPECT_EQ("19", f[16]) << stat;  // field 19 of the line
  // Its watcher's reading thread keeps the priority the monitor started
  // with, so that the kernel's queue is read while the work waits.
  if (getpriority(PRIO_PROCESS, 0) < 19) {
    int keptPriority = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) {
      std::string line = testfiles::ReadFile(task.path().string() + "/stat");
      std::istringstream in(line.substr(line.rfind(')') + 2));
      std::vector<std::string> t{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
      if (t.size() > 16 && std::stoi(t[16]) < 19) ++keptPriority;
    }
    EXPECT_GE(keptPriority, 1);
  }

  // A second monitor finds the indexing lock held and ends at once.
  Outcome second = Run({"/AutoIndex"});
  EXPECT_EQ(0, second.exitCode) << second.err;

  // A reindex asked for elsewhere is run by the monitor.
  Outcome reindex = Run({"/Reindex", tree_ + "docs"});
  EXPECT_EQ(0, reindex.exitCode) << reindex.err;
  EXPECT_NE(std::string::npos, reindex.err.find("handed")) << reindex.err;
  ASSERT_TRUE(WaitFor([&] { return LogHas("Reindex.Start " + tree_ + "docs/"); }, kLong)) << Log();

  // A tick that added Path rows tells the search windows to empty their
  // caches.
  {
    platform::MessageLoop listener(/*listenOnBus=*/true);
    ASSERT_TRUE(listener.ListensOnBus());
    const uint32_t clearCache = platform::RegisterWindowMessage(kMsgPathsClearCache);
    fs::create_directories(tree_ + "fresh");
    WriteFile(tree_ + "fresh/one.txt", "nectarine");
    bool seen = false;
    platform::Message m;
    auto end = std::chrono::steady_clock::now() + kLong;
    while (!seen && std::chrono::steady_clock::now() < end)
      if (listener.GetMessage(&m, std::chrono::milliseconds(500)) && m.id == clearCache) seen = true;
    EXPECT_TRUE(seen) << Log();
  }

  // New index paths are taken up at once.
  fs::create_directories(home_.Path("second"));
  const int started = LogCount("AutoIndex Started");
  ASSERT_EQ(0, Run({"/Paths", "add", home_.Path("second")}).exitCode);
  ASSERT_TRUE(WaitFor([&] { return LogHas("Reloaded Paths / Omit Folders"); }, kLong)) << Log();
  // The watch starts again on the new paths once they are reloaded; a file
  // made before that is for the next rescan, not for this test.
  ASSERT_TRUE(WaitFor([&] { return LogCount("AutoIndex Started") > started; }, kLong)) << Log();
  WriteFile(home_.Path("second/new.txt"), "mango");
  ASSERT_TRUE(EventuallyFound("mango", home_.Path("second/new.txt"))) << Log();

  // EXIT-NOW ends it.
  platform::BroadcastMessage(kMsgExitNow);
  int status = 0;
  ASSERT_TRUE(Exited(&status)) << Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(platform::NamedLock::IsHeld(testmonitor::kIndexingLock));
}

// A change of the word splitting reaches a running monitor: a file it
// indexes afterwards has its words split the new way, also words it had
// met before the change emptied the index's words; the full reindex that
// the change asks for is handed to the monitor and reads every file again.
TEST_P(MonitorProcess, AChangeOfTheWordSplittingIsTakenUpAtOnce) {
  if (std::string(GetParam()) != "inotify") GTEST_SKIP() << "the word splitting does not depend on the watch back end";
  START_MONITOR();
  EXPECT_EQ(tree_ + "docs/first.txt\n", Found("apricot"));
  const int started = LogCount("AutoIndex Started");
  Outcome words = Run({"/Paths", "words", "unicode"});
  ASSERT_EQ(0, words.exitCode) << words.err;
  EXPECT_NE(std::string::npos, words.out.find("/Reindex")) << words.out;
  EXPECT_EQ(std::string::npos, words.out.find("restarted")) << words.out;
  ASSERT_TRUE(EventuallyLogged("Words: Unicode words")) << Log();
  // The watch starts again after the reload.
  ASSERT_TRUE(WaitFor([&] { return LogCount("AutoIndex Started") > started; }, kLong)) << Log();

  const std::string doc = tree_ + "docs/french.txt";
  WriteFile(doc, "Le système apricot");
  ASSERT_TRUE(EventuallyFound("systeme", doc)) << Log();
  EXPECT_EQ(doc + "\n", Found("apricot"));  // first.txt's words wait for the reindex

  Outcome reindex = Run({"/Reindex"});
  EXPECT_EQ(0, reindex.exitCode) << reindex.err;
  ASSERT_TRUE(WaitFor([&] { return Found("apricot") == tree_ + "docs/first.txt\n" + doc + "\n" ||
                                   Found("apricot") == doc + "\n" + tree_ + "docs/first.txt\n"; },
                      kLong))
      << Found("apricot") << Log();
}

// The database statistics are brought up to date on their own interval
// (hourly; a second here), also while the monitor rests with nothing queued,
// and the summary is shown as an activity row whenever rows changed.
TEST_P(MonitorProcess, StatisticsAreUpdatedOnTheirInterval) {
  setenv("LOOKWISE_STATISTICS_SECONDS", "1", 1);
  START_MONITOR();
  auto rows = [&] {
    int n = 0;
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);)
      if (line.find("AutoIndex: ") != std::string::npos && line.find("Update stats complete") != std::string::npos) ++n;
    return n;
  };
  WriteFile(tree_ + "docs/counted.txt", "olive");
  ASSERT_TRUE(EventuallyFound("olive", tree_ + "docs/counted.txt")) << Log();
  ASSERT_TRUE(WaitFor([&] { return rows() >= 1; }, kLong)) << Log();
  const int before = rows();
  WriteFile(tree_ + "docs/counted2.txt", "papaya");
  ASSERT_TRUE(EventuallyFound("papaya", tree_ + "docs/counted2.txt")) << Log();
  EXPECT_TRUE(WaitFor([&] { return rows() > before; }, kLong)) << Log();
}

TEST_P(MonitorProcess, ReindexWithZeroEndsTheMonitor) {
  START_MONITOR();
  platform::BroadcastMessage(kMsgReindex, 0, 0);
  int status = 0;
  ASSERT_TRUE(Exited(&status)) << Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_P(MonitorProcess, CtrlCAndSigtermStopCleanly) {
  for (int sig : {SIGINT, SIGTERM}) {
    START_MONITOR();
    kill(pid_, sig);
    int status = 0;
    ASSERT_TRUE(Exited(&status)) << Log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig;
    EXPECT_TRUE(EventuallyLogged(sig == SIGINT ? "AutoIndex Stopped  Ctrl-C" : "AutoIndex Stopped  SIGTERM")) << Log();
  }
}

TEST_P(MonitorProcess, APriorityThatIsNoneOfTheFourIsRefused) {
  Outcome r = Run({"/AutoIndex", "--priority", "fastest"});
  EXPECT_EQ(2, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("--priority")) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Backends, MonitorProcess, ::testing::Values("inotify", "fanotify"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
