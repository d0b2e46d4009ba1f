// Counting this user's processes by executable name, starting programs
// detached, the wait for other instances, and thread priority.
#include "platform/Processes.h"

#include <dirent.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/NamedLock.h"
#include "platform/WaitHelper.h"

using namespace platform;
using testsupport::TempHome;

namespace {

// A copy of sleep under a name no other process has.
std::string SleeperCopy(const TempHome& home, const std::string& tag) {
  std::string name = "lwsleep-" + tag + "-" + std::to_string(getpid());
  std::string path = home.Path(name);
  std::ifstream in("/bin/sleep", std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  out << in.rdbuf();
  out.close();
  chmod(path.c_str(), 0755);
  return path;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Waits (up to a generous limit) until `done` holds.
template <typename F>
bool Eventually(F done) {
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
  while (dirent* e = readdir(proc)) {
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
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
  EXPECT_EQ(CountProcesses(name.substr(0, name.size() - 1)), 0);  // whole names only

  std::vector<int> pids = FindProcesses(name);
  ASSERT_EQ(pids.size(), 2u);
  for (int pid : pids) kill(pid, SIGTERM);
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
  EXPECT_FALSE(StartProcess(home.Path("no-such-program"), {}));
  EXPECT_FALSE(StartProcess("lw-no-such-program-in-path", {}));
}

// A script that records, into the file named by its argument, where its
// standard input, output and error lead, then its session id, its
// controlling terminal (0: none) and its pid; then it writes one line to
// its output and one to its error.
std::string FdRecorder(const TempHome& home) {
  const std::string path = home.Path("lwfds");
  std::ofstream(path) << "#!/bin/sh\n"
                         "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); c=$(readlink /proc/$$/fd/2)\n"
                         "printf '%s\\n' \"$a\" \"$b\" \"$c\" \"$(cut -d' ' -f6,7 /proc/$$/stat)\" $$ > \"$1.part\"\n"
                         "echo to-stdout; echo to-stderr >&2\n"
                         "mv \"$1.part\" \"$1\"\n";
  chmod(path.c_str(), 0755);
  return path;
}

// Starts the recorder from a process whose standard files are a terminal
// (its controlling terminal), as a program started from a shell has them.
std::vector<std::string> StartFromATerminal(const std::string& recorder, const std::string& record,
                                            const std::string& outputFile) {
  int master = -1;
  pid_t caller = forkpty(&master, nullptr, nullptr, nullptr);
  if (caller == 0) _exit(StartProcess(recorder, {record}, {.outputFile = outputFile}) ? 0 : 1);
  int status = 0;
  EXPECT_EQ(waitpid(caller, &status, 0), caller);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Eventually([&] { return std::ifstream(record).good(); }));
  close(master);
  std::vector<std::string> lines;
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ProcessesTest, StartedProgramsGetTheirOwnSessionAndNoTerminal) {
  TempHome home;
  const std::string recorder = FdRecorder(home);
  {
    SCOPED_TRACE("output to /dev/null");
    std::vector<std::string> seen = StartFromATerminal(recorder, home.Path("quiet.txt"), "");
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "/dev/null");
    EXPECT_EQ(seen[1], "/dev/null");
    EXPECT_EQ(seen[2], "/dev/null");
    // The session is its own (it leads it) and it has no controlling terminal.
    EXPECT_EQ(seen[3], seen[4] + " 0");
  }
  {
    SCOPED_TRACE("output to a log file");
    const std::string log = home.Path("child.log");
    std::ofstream(log) << "earlier line\n";
    std::vector<std::string> seen = StartFromATerminal(recorder, home.Path("logged.txt"), log);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "/dev/null");
    EXPECT_EQ(seen[1], log);
    EXPECT_EQ(seen[2], log);
    EXPECT_EQ(seen[3], seen[4] + " 0");
    EXPECT_TRUE(Eventually([&] {
      std::ifstream in(log);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return text == "earlier line\nto-stdout\nto-stderr\n";
    }));
  }
  {
    SCOPED_TRACE("a new log file is private");
    const std::string log = home.Path("new.log");
    StartFromATerminal(recorder, home.Path("new.txt"), log);
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // A log that cannot be written is reported, and nothing starts.
  EXPECT_FALSE(StartProcess(recorder, {home.Path("never.txt")}, {.outputFile = home.Path("no/such/folder/x.log")}));
}

TEST(ProcessesTest, StartedProgramDoesNotInheritAHeldLock) {
  TempHome home;
  std::string sleeper = SleeperCopy(home, "lock");
  auto lock = NamedLock::TryTake("AppExe__Lookwise 5.6");
  ASSERT_TRUE(lock);
  ASSERT_TRUE(StartProcess(sleeper, {"30"}));
  ASSERT_TRUE(Eventually([&] { return CountProcesses(BaseName(sleeper)) == 1; }));
  lock.reset();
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
  EXPECT_EQ(CountProcesses(name), 2);

  // One ends later: the wait returns once only one is left.
  std::vector<int> pids = FindProcesses(name);
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pids[0], SIGTERM);
  });
  CWaitHelper().WaitForOneInstance(name, 60000);
  EXPECT_LE(CountProcesses(name), 1);
  ender.join();
  kill(pids[1], SIGTERM);
}

TEST(ThreadPriorityTest, IdleThenNormalRestoresTheThread) {
  std::thread([] {
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    int before = getpriority(PRIO_PROCESS, tid);
    ASSERT_LT(before, 19);
    EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_NORMAL);

    ASSERT_TRUE(SetThreadPriority(THREAD_PRIORITY_IDLE)) << LastPriorityError();
    EXPECT_EQ(getpriority(PRIO_PROCESS, tid), 19);
    EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_IDLE);
    int ioprio = static_cast<int>(syscall(SYS_ioprio_get, 1, tid));
    EXPECT_EQ(ioprio >> 13, 3);  // the idle I/O class

    // Going back up needs the right to lower a nice value.
    bool mayRaise = geteuid() == 0;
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
      EXPECT_NE(LastPriorityError(), 0);
      EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_IDLE);
    }
  }).join();
}

TEST(ThreadPriorityTest, OnlyTheCallingThreadChanges) {
  pid_t mainTid = static_cast<pid_t>(syscall(SYS_gettid));
  int before = getpriority(PRIO_PROCESS, mainTid);
  std::thread([] { EXPECT_TRUE(SetThreadPriority(THREAD_PRIORITY_LOWEST)); }).join();
  EXPECT_EQ(getpriority(PRIO_PROCESS, mainTid), before);
  EXPECT_EQ(GetThreadPriority(), THREAD_PRIORITY_NORMAL);
}

TEST(ThreadPriorityTest, UnknownValueIsRefused) {
  std::thread([] {
    EXPECT_FALSE(SetThreadPriority(12345));
    EXPECT_EQ(LastPriorityError(), EINVAL);
  }).join();
}

}  // namespace
