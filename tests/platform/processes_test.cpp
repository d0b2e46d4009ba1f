// Counting this user's processes by executable name, starting programs
// detached, the wait for other instances, and thread priority.
#include "platform/Processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/NamedLock.h"
#include "platform/WaitHelper.h"

using namespace platform;
using testsupport::TempHome;

namespace {

// A copy of sleep under a name no other process has.
std::string SleeperCopy(const TempHome& home, const std::string& tag) {
  // The tag and this process's id make the name unique, so tests run side by side never count each
  // other's sleepers.
  std::string name = "lwsleep-" + tag + "-" + std::to_string(getpid());
  std::string path = home.Path(name);
  // A copy of the binary, not a link, gives the started process its own executable name to be
  // counted by.
  std::ifstream in("/bin/sleep", std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  out << in.rdbuf();
  out.close();
  // Without the execute bits StartProcess could not run the copy.
  chmod(path.c_str(), 0755);
  return path;
}

// With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Waits (up to a generous limit) until `done` holds.
template <typename F>
bool Eventually(F done) {
  // Polls every 10 ms and gives up after 20 seconds; the false result lets callers ASSERT on it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Children of this process that have ended but were not reaped.
int ZombieChildren() {
  int zombies = 0;
  DIR* proc = opendir("/proc");
  // Entries that are not processes have no stat file, so the failed getline skips them.
  while (dirent* e = readdir(proc)) {
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // The command name in parentheses may hold spaces or ')', so the state and parent pid are read
    // after the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // Only this process's own children in state Z count. An ended child that was reaped no longer
    // appears at all.
    if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z') {
      ++zombies;
    }
  }
  closedir(proc);
  return zombies;
}

TEST(ProcessesTest, CountsStartedProcessesByExecutableName) {
  TempHome home;
  std::string sleeper = SleeperCopy(home, "count");
  std::string name = BaseName(sleeper);
  EXPECT_EQ(CountProcesses(name), 0);
  ASSERT_TRUE(StartProcess(sleeper, {"30"}));
  ASSERT_TRUE(StartProcess(sleeper, {"30"}));
  ASSERT_TRUE(Eventually([&] { return CountProcesses(name) == 2; }));
  // Dropping the last character must match nothing: names are compared whole, not as prefixes.
  EXPECT_EQ(CountProcesses(name.substr(0, name.size() - 1)), 0);  // whole names only

  std::vector<int> pids = FindProcesses(name);
  ASSERT_EQ(pids.size(), 2u);
  for (int pid : pids) kill(pid, SIGTERM);
  // The count must fall back to 0 before the zombie check, or the sleepers could still be running.
  ASSERT_TRUE(Eventually([&] { return CountProcesses(name) == 0; }));
  // Started detached and reaped: nothing lingers as a zombie.
  EXPECT_TRUE(Eventually([] { return ZombieChildren() == 0; }));
}

TEST(ProcessesTest, CountsThisProcessByItsOwnName) {
  std::string self = BaseName(testsupport::ReadSelfExe());
  std::vector<int> pids = FindProcesses(self);
  EXPECT_NE(std::find(pids.begin(), pids.end(), getpid()), pids.end());
}

TEST(ProcessesTest, StartProcessReportsAProgramThatCannotStart) {
  TempHome home;
  // Both a missing absolute path and a bare name that no program has must make StartProcess return
  // false.
  EXPECT_FALSE(StartProcess(home.Path("no-such-program"), {}));
  EXPECT_FALSE(StartProcess("lw-no-such-program-in-path", {}));
}

TEST(ProcessesTest, StartedProgramDoesNotInheritAHeldLock) {
  TempHome home;
  std::string sleeper = SleeperCopy(home, "lock");
  // The lock is taken before the child starts. If the child kept a copy of it, releasing it here
  // would leave it held while the sleeper runs.
  auto lock = NamedLock::TryTake("AppExe__Lookwise 5.6");
  ASSERT_TRUE(lock);
  ASSERT_TRUE(StartProcess(sleeper, {"30"}));
  ASSERT_TRUE(Eventually([&] { return CountProcesses(BaseName(sleeper)) == 1; }));
  lock.reset();
  // The sleeper is still alive here, so a free lock shows the child holds none of it.
  EXPECT_FALSE(NamedLock::IsHeld("AppExe__Lookwise 5.6"));
  EXPECT_TRUE(NamedLock::TryTake("AppExe__Lookwise 5.6"));
  for (int pid : FindProcesses(BaseName(sleeper))) kill(pid, SIGTERM);
}

TEST(WaitHelperTest, ReturnsWhenOneIsLeftOrTheTimeOutPasses) {
  TempHome home;
  std::string sleeper = SleeperCopy(home, "wait");
  std::string name = BaseName(sleeper);
  ASSERT_TRUE(StartProcess(sleeper, {"30"}));
  ASSERT_TRUE(StartProcess(sleeper, {"30"}));
  ASSERT_TRUE(Eventually([&] { return CountProcesses(name) == 2; }));

  // Two stay running: the wait ends by its time-out.
  CWaitHelper().WaitForOneInstance(name, 150);
  // With two still running, the 150 ms wait ends by its time-out and leaves both alone.
  EXPECT_EQ(CountProcesses(name), 2);

  // One ends later: the wait returns once only one is left.
  std::vector<int> pids = FindProcesses(name);
  // One sleeper ends 200 ms into a wait of up to a minute, so an early return shows the count was
  // watched, not the limit reached.
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pids[0], SIGTERM);
  });
  CWaitHelper().WaitForOneInstance(name, 60000);
  EXPECT_LE(CountProcesses(name), 1);
  ender.join();
  // pids[1] is the one the ender left running.
  kill(pids[1], SIGTERM);
}

TEST(ThreadPriorityTest, IdleThenNormalRestoresTheThread) {
  // A fresh thread takes the nice and I/O priority changes, so the test's main thread keeps its
  // own.
  std::thread([] {
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    int before = getpriority(PRIO_PROCESS, tid);
    // A thread already at nice 19 could not show the drop to idle.
    ASSERT_LT(before, 19);
    EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_NORMAL);

    ASSERT_TRUE(SetThreadPriority(THREAD_PRIORITY_IDLE)) << LastPriorityError();
    EXPECT_EQ(getpriority(PRIO_PROCESS, tid), 19);
    EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_IDLE);
    // Which 1 asks for the I/O priority of this one thread; the class sits in the bits from 13 up.
    int ioprio = static_cast<int>(syscall(SYS_ioprio_get, 1, tid));
    EXPECT_EQ(ioprio >> 13, 3);  // the idle I/O class

    // Going back up needs the right to lower a nice value.
    bool mayRaise = geteuid() == 0;
    // Only root may lower a nice value again, so without it the restore may fail and the test
    // checks only what it left behind.
    bool restored = SetThreadPriority(THREAD_PRIORITY_NORMAL);
    if (mayRaise) {
      ASSERT_TRUE(restored) << LastPriorityError();
      EXPECT_EQ(getpriority(PRIO_PROCESS, tid), before);
      EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_NORMAL);
      EXPECT_NE(static_cast<int>(syscall(SYS_ioprio_get, 1, tid)) >> 13, 3);
      // Background mode is the same pair of steps.
      ASSERT_TRUE(SetThreadPriority(THREAD_MODE_BACKGROUND_BEGIN));
      EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_IDLE);
      ASSERT_TRUE(SetThreadPriority(THREAD_MODE_BACKGROUND_END));
      EXPECT_EQ(getpriority(PRIO_PROCESS, tid), before);
    } else if (!restored) {
      // A refused restore leaves a nonzero error and the thread still at idle.
      EXPECT_NE(LastPriorityError(), 0);
      EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_IDLE);
    }
  }).join();
}

TEST(ThreadPriorityTest, OnlyTheCallingThreadChanges) {
  pid_t mainTid = static_cast<pid_t>(syscall(SYS_gettid));
  int before = getpriority(PRIO_PROCESS, mainTid);
  // The change is made on a thread that ends at once. The main thread's nice value and reported
  // priority must stay as they were.
  std::thread([] { EXPECT_TRUE(SetThreadPriority(THREAD_PRIORITY_LOWEST)); }).join();
  EXPECT_EQ(getpriority(PRIO_PROCESS, mainTid), before);
  EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_NORMAL);
}

TEST(ThreadPriorityTest, UnknownValueIsRefused) {
  std::thread([] {
    // An unknown value is refused and EINVAL is recorded, read back on the same thread.
    EXPECT_FALSE(SetThreadPriority(12345));
    EXPECT_EQ(LastPriorityError(), EINVAL);
  }).join();
}

}  // namespace
