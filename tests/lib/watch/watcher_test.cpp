// The directory change watcher on real temporary trees: what each change on
// disk is reported as, folders watched as they appear (also trees moved in),
// trees moved out forgotten, the queue overflow and the watch limit turned
// into rescans, delivery order and thread, and stopping. Every test runs on
// both back ends where the process may use fanotify.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/TempDir.h"
#include "log/LogMgr.h"
#include "platform/Messages.h"
#include "watch/DirectoryChangeWatcher.h"
#include "common/WatchTest.h"

namespace fs = std::filesystem;
using testfiles::TempDir;
using watchtest::Recorder;
using watchtest::WaitFor;

namespace {

constexpr uint32_t kNotify = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

class WatcherTest : public ::testing::TestWithParam<eWatchBackend> {
 protected:
  void SetUp() override {
    root_ = tmp_.Path("root") + "/";
    fs::create_directories(root_ + "sub");
    watcher_ = std::make_unique<CDirectoryChangeWatcher>(false, 0x21, GetParam());
  }
  // Starts watching the root; skips the test where the back end cannot be used.
  void Watch() {
    int rc = watcher_->WatchDirectory(root_, kNotify, &rec_, true);
    if (rc != 0 && GetParam() == eWatchBackend::kFanotify) GTEST_SKIP() << "fanotify is not available here";
    ASSERT_EQ(0, rc);
    ASSERT_TRUE(WaitFor([&] { return rec_.Has("start 0 " + root_); }));
    rec_.Clear();
  }
  bool Seen(const std::string& line) { return WaitFor([&] { return rec_.Has(line); }); }

  TempDir tmp_;
  std::string root_;
  Recorder rec_;
  std::unique_ptr<CDirectoryChangeWatcher> watcher_;
};

TEST_P(WatcherTest, FileChangesAreReportedWithTheFolderModified) {
  Watch();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string sub = root_ + "sub/";
  testfiles::WriteFile(sub + "a.txt", "one");
  EXPECT_TRUE(Seen("add " + sub + "a.txt|"));
  EXPECT_TRUE(Seen("mod " + sub + "|"));  // the folder's own modification
  rec_.Clear();
  { std::ofstream(sub + "a.txt", std::ios::app) << "two"; }
  EXPECT_TRUE(Seen("mod " + sub + "a.txt|"));
  ASSERT_EQ(0, rename((sub + "a.txt").c_str(), (sub + "b.txt").c_str()));
  EXPECT_TRUE(Seen("ren " + sub + "a.txt>" + sub + "b.txt"));
  ASSERT_EQ(0, unlink((sub + "b.txt").c_str()));
  EXPECT_TRUE(Seen("del " + sub + "b.txt|"));
  // The order is the order of the changes.
  std::vector<std::string> kinds;
  for (const std::string& l : rec_.Lines())
    if (l.find("a.txt|") != std::string::npos || l.find("b.txt") != std::string::npos) kinds.push_back(l.substr(0, 3));
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ("ren", kinds[kinds.size() - 2]);
  EXPECT_EQ("del", kinds.back());
  // A change directly in the watched folder does not report the watched
  // folder itself.
  rec_.Clear();
  testfiles::WriteFile(root_ + "top.txt", "x");
  EXPECT_TRUE(Seen("add " + root_ + "top.txt|"));
  EXPECT_FALSE(rec_.Has("mod " + root_ + "|"));
}

TEST_P(WatcherTest, FoldersAreWatchedAsTheyAppearAndForgottenWhenMovedOut) {
  Watch();
  if (IsSkipped() || HasFatalFailure()) return;
  // A tree made below the root: its deepest folder is watched.
  fs::create_directories(root_ + "new/deep");
  ASSERT_TRUE(Seen("add " + root_ + "new/|"));
  // "new/deep" may be made only after "new" was read and watched: its own
  // watch then comes with the event of its creation, which may still be on
  // its way. A file written before that is not heard here (the monitor
  // indexes it through the rescan of the folder's parent), so the write is
  // retried until it is heard.
  ASSERT_TRUE(WaitFor([&] {
    testfiles::WriteFile(root_ + "new/deep/f.txt", "x");
    return WaitFor([&] { return rec_.Has("add " + root_ + "new/deep/f.txt|") || rec_.Has("mod " + root_ + "new/deep/f.txt|"); },
                   std::chrono::milliseconds(200));
  }));

  // A tree moved in from outside: its subfolders are watched too.
  fs::create_directories(tmp_.Path("outside/t1/t2"));
  ASSERT_EQ(0, rename(tmp_.Path("outside/t1").c_str(), (root_ + "t1").c_str()));
  EXPECT_TRUE(Seen("add " + root_ + "t1/|"));
  // Give the watcher the moment it needs to add the watches of the tree:
  // retry the write until its event shows.
  ASSERT_TRUE(WaitFor([&] {
    testfiles::WriteFile(root_ + "t1/t2/f.txt", "x");
    return WaitFor([&] { return rec_.Has("add " + root_ + "t1/t2/f.txt|") || rec_.Has("mod " + root_ + "t1/t2/f.txt|"); },
                   std::chrono::milliseconds(200));
  }));

  // A folder renamed inside the root keeps reporting under its new name.
  ASSERT_EQ(0, rename((root_ + "t1").c_str(), (root_ + "t9").c_str()));
  EXPECT_TRUE(Seen("ren " + root_ + "t1>" + root_ + "t9"));
  testfiles::WriteFile(root_ + "t9/t2/g.txt", "x");
  EXPECT_TRUE(Seen("add " + root_ + "t9/t2/g.txt|"));

  // Moved out: reported as removed, and nothing more is heard from it.
  ASSERT_EQ(0, rename((root_ + "t9").c_str(), tmp_.Path("gone").c_str()));
  EXPECT_TRUE(Seen("del " + root_ + "t9|"));
  testfiles::WriteFile(tmp_.Path("gone/t2/h.txt"), "x");
  testfiles::WriteFile(root_ + "marker.txt", "x");
  ASSERT_TRUE(Seen("add " + root_ + "marker.txt|"));
  for (const std::string& l : rec_.Lines()) EXPECT_EQ(std::string::npos, l.find("h.txt")) << l;
}

// Events read together with a folder's rename, after it, name the folder by
// its new path: nothing is reported under a name that no longer exists.
TEST_P(WatcherTest, ChangesReadWithAFolderRenameCarryTheNewName) {
  Watch();
  if (IsSkipped() || HasFatalFailure()) return;
  fs::create_directories(root_ + "sub/inner");
  ASSERT_TRUE(Seen("add " + root_ + "sub/inner/|"));
  ASSERT_TRUE(Seen("mod " + root_ + "sub/|"));
  rec_.Clear();
  watcher_->PauseReadingForTesting(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader is past its last read
  ASSERT_EQ(0, rename((root_ + "sub").c_str(), (root_ + "moved").c_str()));
  testfiles::WriteFile(root_ + "moved/inner/late.txt", "x");
  watcher_->PauseReadingForTesting(false);
  EXPECT_TRUE(Seen("ren " + root_ + "sub>" + root_ + "moved"));
  EXPECT_TRUE(Seen("add " + root_ + "moved/inner/late.txt|"));
  for (const std::string& l : rec_.Lines()) EXPECT_EQ(std::string::npos, l.find(root_ + "sub/")) << l;
}

// CatchUp on the delivery thread: every change made before it has reached
// the handler when it returns, whatever the reading thread is doing.
TEST_P(WatcherTest, CatchUpDeliversWhatTheKernelReportedSoFar) {
  platform::MessageLoop loop;
  watcher_ = std::make_unique<CDirectoryChangeWatcher>(true, 0x21, GetParam());
  watcher_->SetDeliveryLoop(&loop);
  int rc = watcher_->WatchDirectory(root_, kNotify, &rec_, true);
  if (rc != 0 && GetParam() == eWatchBackend::kFanotify) GTEST_SKIP() << "fanotify is not available here";
  ASSERT_EQ(0, rc);
  auto pump = [&] { loop.PumpOne([&](const platform::Message&) { watcher_->DispatchNotifications(); }); };
  ASSERT_TRUE(WaitFor([&] {
    pump();
    return rec_.Has("start 0 " + root_);
  }));
  for (int i = 0; i < 5; ++i) {
    watcher_->PauseReadingForTesting(true);  // the reading thread stands still
    const std::string name = root_ + "sub/c" + std::to_string(i) + ".txt";
    testfiles::WriteFile(name, "x");
    watcher_->CatchUp();
    EXPECT_TRUE(rec_.Has("add " + name + "|")) << i;
    watcher_->PauseReadingForTesting(false);
  }
  watcher_.reset();  // before the loop it posts into
}

TEST_P(WatcherTest, UnpairedMovesAreAdditionsAndRemovals) {
  Watch();
  if (IsSkipped() || HasFatalFailure()) return;
  testfiles::WriteFile(tmp_.Path("in.txt"), "x");
  ASSERT_EQ(0, rename(tmp_.Path("in.txt").c_str(), (root_ + "sub/in.txt").c_str()));
  EXPECT_TRUE(Seen("add " + root_ + "sub/in.txt|"));
  ASSERT_EQ(0, rename((root_ + "sub/in.txt").c_str(), tmp_.Path("out.txt").c_str()));
  EXPECT_TRUE(Seen("del " + root_ + "sub/in.txt|"));
  for (const std::string& l : rec_.Lines()) EXPECT_NE("ren", l.substr(0, 3)) << l;
}

TEST_P(WatcherTest, QueueOverflowAsksForARescanOfTheRoot) {
  // inotify: a small event queue, for the watcher made now only. fanotify's
  // queue holds 16384 events: more files than that are made while the
  // watcher does not read.
  const bool inotify = GetParam() == eWatchBackend::kInotify;
  const char* knob = "/proc/sys/fs/inotify/max_queued_events";
  std::string old;
  if (inotify) {
    { std::ifstream(knob) >> old; }
    if (old.empty() || !std::ofstream(knob).good()) GTEST_SKIP() << "cannot lower the event queue size";
    { std::ofstream(knob) << 16; }
  }
  Watch();
  if (inotify) { std::ofstream(knob) << old; }
  if (IsSkipped() || HasFatalFailure()) return;
  watcher_->PauseReadingForTesting(true);
  const int files = inotify ? 40 : 17000;
  for (int i = 0; i < files; ++i) {
    FILE* f = fopen((root_ + "sub/f" + std::to_string(i)).c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
  }
  watcher_->PauseReadingForTesting(false);
  EXPECT_TRUE(Seen("rescan 1 " + root_));
}

// A watch stopped and started again reports changes again.
TEST_P(WatcherTest, WatchingAgainAfterAStop) {
  Watch();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(watcher_->UnwatchDirectory(root_));
  ASSERT_EQ(0, watcher_->WatchDirectory(root_, kNotify, &rec_, true));
  testfiles::WriteFile(root_ + "sub/again.txt", "x");
  EXPECT_TRUE(Seen("add " + root_ + "sub/again.txt|"));
}

TEST_P(WatcherTest, FoldersBeyondTheWatchLimitAreLoggedOnceAndRescanned) {
  if (GetParam() == eWatchBackend::kFanotify) GTEST_SKIP() << "fanotify has no per-folder watches";
  TempDir logs;
  CLogMgr log;
  log.Init(logs.Path("Logs") + "/", logs.Path("") , "Lookwise");
  watcher_->SetLog(&log);
  watcher_->SetWatchLimitForTesting(2);  // the root and one folder
  watcher_->SetRescanInterval(std::chrono::milliseconds(300));
  fs::create_directories(root_ + "sub2/deeper");
  Watch();
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(2, watcher_->WatchCount());
  EXPECT_GE(watcher_->UnwatchedCount(), 1);
  // A change in the unwatched folder is not seen, but its folder is
  // rescanned again and again.
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& l : rec_.Lines())
      if (l.rfind("rescan 2 ", 0) == 0) return true;
    return false;
  }));
  ASSERT_TRUE(WaitFor([&] {
    int n = 0;
    for (const std::string& l : rec_.Lines()) n += l.rfind("rescan 2 ", 0) == 0;
    return n >= 3;
  }));
  std::string text = testfiles::ReadFile(log.GetLogFile());
  size_t first = text.find("the watch limit is reached");
  ASSERT_NE(std::string::npos, first) << text;
  EXPECT_EQ(std::string::npos, text.find("the watch limit is reached", first + 1)) << text;
  EXPECT_NE(std::string::npos, text.find("fs.inotify.max_user_watches")) << text;
  // Once watches are free again the folders are watched.
  watcher_->SetWatchLimitForTesting(0);
  ASSERT_TRUE(WaitFor([&] { return watcher_->UnwatchedCount() == 0; }));
  testfiles::WriteFile(root_ + "sub2/deeper/late.txt", "x");
  EXPECT_TRUE(Seen("add " + root_ + "sub2/deeper/late.txt|"));
}

TEST_P(WatcherTest, StoppingFromTheDeliveryThreadDoesNotDeadlock) {
  struct Stopper : Recorder {
    CDirectoryChangeWatcher* w = nullptr;
    std::string root;
    void On_FileAdded(const std::string& f, const std::string& s) override {
      Recorder::On_FileAdded(f, s);
      w->UnwatchDirectory(root);
      Add("unwatched");
    }
  } stopper;
  stopper.w = watcher_.get();
  stopper.root = root_;
  int rc = watcher_->WatchDirectory(root_, kNotify, &stopper, true);
  if (rc != 0 && GetParam() == eWatchBackend::kFanotify) GTEST_SKIP() << "fanotify is not available here";
  ASSERT_EQ(0, rc);
  testfiles::WriteFile(root_ + "x.txt", "x");
  ASSERT_TRUE(WaitFor([&] { return stopper.Has("unwatched"); }));
  // The stop was dispatched before the stopping call returned.
  std::vector<std::string> lines = stopper.Lines();
  EXPECT_EQ("unwatched", lines.back());
  EXPECT_EQ(1, stopper.Count("stop " + root_));
  EXPECT_FALSE(watcher_->IsWatchingDirectory(root_));
}

INSTANTIATE_TEST_SUITE_P(Backends, WatcherTest, ::testing::Values(eWatchBackend::kInotify, eWatchBackend::kFanotify),
                         [](const auto& info) { return info.param == eWatchBackend::kInotify ? "inotify" : "fanotify"; });

// The "window" delivery: notifications are posted into a message loop and
// handled on its thread, in order; a stop from another thread waits until
// the loop has dispatched the stop.
TEST(WatcherDelivery, LoopDeliveryRunsOnTheLoopThreadInOrder) {
  TempDir tmp;
  const std::string root = tmp.Path("") ;
  Recorder rec;
  platform::MessageLoop loop;
  CDirectoryChangeWatcher watcher(true, 0x21, eWatchBackend::kInotify);
  std::thread::id loopThread;
  std::thread runner([&] {
    loopThread = std::this_thread::get_id();
    watcher.SetDeliveryLoop(&loop);
    loop.Run([&](const platform::Message& m) {
      if (m.id == kDelayedNotificationMessage) watcher.DispatchNotifications();
    });
  });
  ASSERT_TRUE(WaitFor([&] { return loopThread != std::thread::id(); }));
  std::string folder = root.back() == '/' ? root : root + "/";
  ASSERT_EQ(0, watcher.WatchDirectory(folder, kNotify, &rec, true));
  for (int i = 0; i < 50; ++i) testfiles::WriteFile(folder + "n" + std::to_string(i), "x");
  ASSERT_TRUE(WaitFor([&] { return rec.Has("add " + folder + "n49|"); }));
  int last = -1;
  for (const std::string& l : rec.Lines()) {
    if (l.rfind("add ", 0) != 0) continue;
    int i = std::stoi(l.substr(l.rfind('n') + 1));
    EXPECT_EQ(last + 1, i);
    last = i;
  }
  for (auto id : rec.Threads()) EXPECT_EQ(loopThread, id);
  ASSERT_TRUE(watcher.UnwatchDirectory(folder));  // from this thread: waits for the loop
  EXPECT_EQ("stop " + folder, rec.Lines().back());
  loop.Quit();
  runner.join();
}

TEST(WatcherNames, TheNameFilter) {
  CDirectoryChangeWatcher w;
  w.IgnoredExtensions().SetAt(".tmp", 1);
  struct Case { const char* name; bool reported; } cases[] = {
      {"report.pdf", true}, {"~$report.docx", false}, {"$temp", false}, {"backup~", false},
      {"NTUSER.DAT", false}, {"ntuser.dat.LOG1", false}, {"ntuser.dat", true}, {"x.tmp", false},
      {"x.TMP", true}, {"Makefile", true}, {"", false}, {"trailing.", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reported, w.MonitorThisFile(c.name)) << c.name;
  std::string ext;
  EXPECT_FALSE(CDirectoryChangeWatcher::GetExtension("trailing.", ext));
  EXPECT_TRUE(CDirectoryChangeWatcher::GetExtension("a.b.pdf", ext));
  EXPECT_EQ(".pdf", ext);
}

TEST(WatcherNames, WatchingSomethingThatIsNotAFolderFails) {
  TempDir tmp;
  Recorder rec;
  CDirectoryChangeWatcher w;
  std::string file = tmp.Write("f.txt", "x");
  EXPECT_EQ(161, w.WatchDirectory(file, kNotify, &rec, true));
  EXPECT_EQ(161, w.WatchDirectory(tmp.Path("missing"), kNotify, &rec, true));
  EXPECT_EQ(87, w.WatchDirectory(tmp.Path(""), 0, &rec, true));
  EXPECT_EQ(87, w.WatchDirectory(tmp.Path(""), kNotify, nullptr, true));
}

// With patterns on the file name (flag 8) matching is case-sensitive; with
// flag 1 nothing is filtered.
TEST(WatcherNames, DeliveryPatterns) {
  CDirChangeNotification n;
  n.kind = CDirChangeNotification::kAdded;
  n.first = "/d/";
  n.second = "NOTES.TXT";
  std::vector<std::string> inc{"*.txt"}, none;
  EXPECT_FALSE(CDirectoryChangeWatcher::PassesFilter(n, 8, inc, none, 0));
  n.second = "notes.txt";
  EXPECT_TRUE(CDirectoryChangeWatcher::PassesFilter(n, 8, inc, none, 0));
  EXPECT_FALSE(CDirectoryChangeWatcher::PassesFilter(n, 8, none, inc, 0));
  n.second = "NOTES.TXT";
  EXPECT_TRUE(CDirectoryChangeWatcher::PassesFilter(n, 1, inc, none, 0));
  n.kind = CDirChangeNotification::kRenamed;
  n.newPath = "renamed.txt";
  EXPECT_TRUE(CDirectoryChangeWatcher::PassesFilter(n, 0, inc, none, 0));
}

}  // namespace
