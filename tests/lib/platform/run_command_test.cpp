// Running a program without a shell: arguments reach it unchanged, its exit
// and its complaints are reported, and the time limit and the output cap end
// it together with what it started.
#include "platform/RunCommand.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(RunCommand, ArgumentsReachTheProgramUnchanged) {
  // Shell syntax in an argument is only text.
  CommandResult r = RunCommand({"printf", "[%s]", "a b", "it's \"x\"; rm -rf $HOME `id` *"}, {});
  ASSERT_TRUE(r.started) << r.startError;
  EXPECT_TRUE(r.ExitedCleanly());
  EXPECT_EQ(r.output, "[a b][it's \"x\"; rm -rf $HOME `id` *]");
}

TEST(RunCommand, ExitStatusAndErrorOutput) {
  CommandResult r = RunCommand({"/bin/sh", "-c", "echo out; echo complaint >&2; exit 3"}, {});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_FALSE(r.ExitedCleanly());
  EXPECT_EQ(r.output, "out\n");
  EXPECT_EQ(r.errorOutput, "complaint\n");

  r = RunCommand({"/bin/sh", "-c", "kill -TERM $$"}, {});
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(r.ExitedCleanly());

  // Standard input is empty, never this process's terminal.
  r = RunCommand({"cat"}, {});
  EXPECT_TRUE(r.ExitedCleanly());
  EXPECT_EQ(r.output, "");
}

TEST(RunCommand, TheProgramHasNoTerminalToReadOrBeHungUpBy) {
  // Run from a process whose controlling terminal is a pseudo-terminal, as
  // the program is when started from a shell.
  char path[] = "/tmp/lw-runcmd-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  int master = -1;
  const pid_t caller = forkpty(&master, nullptr, nullptr, nullptr);
  if (caller == 0) {
    CommandResult r = RunCommand({"/bin/sh", "-c", "echo $(cut -d' ' -f6,7 /proc/$$/stat) $$"}, {});
    std::ofstream(path) << r.output;
    _exit(r.ExitedCleanly() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(caller, &status, 0), caller);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(path);
  long session = -1, tty = -1, pid = -2;
  in >> session >> tty >> pid;
  unlink(path);
  EXPECT_EQ(session, pid) << "a session of its own";
  EXPECT_EQ(tty, 0) << "no controlling terminal";
}

TEST(RunCommand, MissingProgram) {
  for (const char* program : {"lookwise-no-such-program", "/nonexistent/filter"}) {
    CommandResult r = RunCommand({program, "x"}, {});
    EXPECT_FALSE(r.started) << program;
    EXPECT_EQ(r.startError, ENOENT) << program;
  }
  EXPECT_FALSE(RunCommand({}, {}).started);
}

bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(RunCommand, TimeLimitKillsTheProgramAndWhatItStarted) {
  CommandLimits limits;
  limits.timeoutMs = 300;
  // The shell prints the id of a background sleep, then waits for it.
  CommandResult r = RunCommand({"/bin/sh", "-c", "sleep 60 & echo $!; wait"}, limits);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  pid_t child = std::stoi(r.output);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; i++) {  // reaped by init soon after the kill
    gone = ProcessGone(child);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST(RunCommand, OutputCapStopsTheProgram) {
  CommandLimits limits;
  limits.maxOutput = 1000;
  limits.maxErrorOutput = 10;
  CommandResult r = RunCommand({"yes", "line"}, limits);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.outputCapped);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.output.size(), 1000u);
  EXPECT_EQ(r.output.substr(0, 10), "line\nline\n");

  // Standard error past its cap is dropped, and the program still finishes.
  r = RunCommand({"/bin/sh", "-c", "yes err | head -c 100000 >&2; echo done"}, limits);
  EXPECT_TRUE(r.ExitedCleanly());
  EXPECT_EQ(r.errorOutput, "err\nerr\ner");
  EXPECT_EQ(r.output, "done\n");
}

TEST(RunCommand, SplitCommandLine) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"unrtf --text %f", {"unrtf", "--text", "%f"}},
      {"  tool\t-a   -b  ", {"tool", "-a", "-b"}},
      {"tool \"two words\" 'single \"quoted\"' a\\ b", {"tool", "two words", "single \"quoted\"", "a b"}},
      {"tool \"say \\\"hi\\\" \\n\" x''y", {"tool", "say \"hi\" \\n", "xy"}},
      {"tool $HOME *.txt ; ls | cat", {"tool", "$HOME", "*.txt", ";", "ls", "|", "cat"}},
      {"tool ''", {"tool", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    EXPECT_TRUE(SplitCommandLine(c.line, args).ok()) << c.line;
    EXPECT_EQ(args, c.args) << c.line;
  }
  std::vector<std::string> args;
  util::Status split = SplitCommandLine("tool \"open", args);
  EXPECT_FALSE(split.ok());
  EXPECT_FALSE(split.message().empty());
}

}  // namespace
