// Running a function in a child process: its output arrives whole and in
// order, its exit code and its crash are told apart, and a child that
// stalls, is cancelled or is no longer listened to is killed, not left
// behind.
#include "platform/ChildRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace platform;
using End = ChildRunResult::End;

namespace {

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(ChildRunner, OutputArrivesWholeAndInOrderWithTheExitCode) {
  // More than a pipe holds, written in uneven pieces.
  std::string sent;
  for (int i = 0; sent.size() < 3 * 1024 * 1024; ++i) sent += std::to_string(i) + (i % 7 ? "," : "\n");
  std::string got;
  size_t chunks = 0;
  ChildRunResult r = RunInChild(
      [&](ChildOutput& out) {
        for (size_t at = 0, step = 1; at < sent.size(); at += step, step = step * 3 % 70001 + 1)
          if (!out.Write(sent.data() + at, std::min(step, sent.size() - at))) return 1;
        return 7;
      },
      [&](const char* p, size_t n) {
        got.append(p, n);
        ++chunks;
        return true;
      });
  EXPECT_EQ(r.end, End::kExited);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_GT(chunks, 1u);
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes";
}

TEST(ChildRunner, ACrashIsReportedAfterWhatCameBeforeIt) {
  std::string got;
  ChildRunResult r = RunInChild(
      [](ChildOutput& out) {
        out.Write("before the crash");
        ::raise(SIGSEGV);
        return 0;
      },
      [&](const char* p, size_t n) {
        got.append(p, n);
        return true;
      });
  EXPECT_EQ(r.end, End::kCrashed);
  EXPECT_EQ(r.signal, SIGSEGV);
  EXPECT_EQ(got, "before the crash");
}

TEST(ChildRunner, TheChildHoldsNoneOfTheParentsFiles) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ChildRunResult r = RunInChild([&](ChildOutput&) { return ::fcntl(fds[0], F_GETFD) == -1 ? 0 : 1; },
                                [](const char*, size_t) { return true; });
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(r.end, End::kExited);
  EXPECT_EQ(r.exitCode, 0) << "an inherited file stayed open in the child";
}

// Each way of ending a child that would otherwise run for a minute: the
// run ends soon, says why, and the child is gone when it returns.
TEST(ChildRunner, AStalledCancelledOrUnheardChildIsKilled) {
  struct Case {
    const char* name;
    int stallTimeoutMs;
    bool cancel;       // keepGoing says stop once output came
    bool stopReading;  // onOutput says stop
    End expected;
  };
  const Case cases[] = {
      {"stalled", 300, false, false, End::kTimedOut},
      {"cancelled", 60000, true, false, End::kCancelled},
      {"no longer heard", 60000, false, true, End::kStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t childPid = 0;
    ChildRunOptions options;
    options.stallTimeoutMs = c.stallTimeoutMs;
    options.pollMs = 50;
    if (c.cancel) options.keepGoing = [&] { return childPid == 0; };
    auto started = std::chrono::steady_clock::now();
    ChildRunResult r = RunInChild(
        [](ChildOutput& out) {
          pid_t self = ::getpid();
          out.Write(reinterpret_cast<const char*>(&self), sizeof self);
          std::this_thread::sleep_for(std::chrono::seconds(60));
          return 0;
        },
        [&](const char* p, size_t n) {
          if (n >= sizeof childPid) std::memcpy(&childPid, p, sizeof childPid);
          return !c.stopReading;
        },
        options);
    EXPECT_EQ(r.end, c.expected);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    ASSERT_GT(childPid, 0);
    EXPECT_TRUE(ProcessGone(childPid));
  }
}

}  // namespace
