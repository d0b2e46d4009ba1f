// A helper program kept running beside this process and spoken to through
// its standard input and output: started in a session of its own (it never
// shares our terminal), its standard error going to a log file or
// /dev/null. Reads wait with a deadline, so a helper that hangs costs a
// bounded time; Kill ends it together with everything it started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

class PipedChild {
 public:
  PipedChild() = default;
  ~PipedChild() { Kill(); }
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  // Starts argv[0] (looked up on PATH unless it holds a "/"). `stderrFile`:
  // the file that receives its standard error ("" for /dev/null). 0, or the
  // error number of the start.
  int Start(const std::vector<std::string>& argv, const std::string& stderrFile);
  bool IsRunning() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Writes all of `data` to the child's standard input. False when the
  // child is gone.
  bool Write(const std::string& data);
  // Reads one line (without its "\n") or exactly `n` bytes from the child's
  // standard output, waiting until `deadlineMs` (a MonotonicMs value).
  enum class ReadResult { kOk, kTimedOut, kClosed };
  ReadResult ReadLine(std::string& line, int64_t deadlineMs);
  ReadResult ReadBytes(size_t n, std::string& out, int64_t deadlineMs);

  // Kills the child's whole session (SIGKILL) and reaps it. Safe to call
  // when nothing runs.
  void Kill();
  // Closes its standard input, so that a well-behaved helper ends by
  // itself, waits up to `waitMs` for that, then kills what is left.
  void Close(int waitMs);

  // Milliseconds of a monotonic clock, for deadlines.
  static int64_t MonotonicMs();
  // Whether a process with this id exists (of any user).
  static bool ProcessExists(pid_t pid);

 private:
  ReadResult DoFill(int64_t deadlineMs);

  pid_t pid_ = -1;
  int in_ = -1;   // child's standard input
  int out_ = -1;  // child's standard output
  std::string buffer_;  // read but not yet taken
};

}  // namespace platform
