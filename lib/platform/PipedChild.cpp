// Starting, speaking to and ending a kept helper program.
#include "platform/PipedChild.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/FileOps.h"
#include "platform/Spawn.h"

namespace platform {

// CLOCK_MONOTONIC does not move with changes to the wall clock, so deadlines built from it hold; 3
// s and 250000000 ns give 3250.
int64_t PipedChild::MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Signal 0 only checks the process; EPERM means it exists but belongs to another user, so it still
// counts.
bool PipedChild::ProcessExists(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

int PipedChild::Start(const std::vector<std::string>& argv, const std::string& stderrFile) {
  // Ends any helper still running, so its pipes and process are not left behind when the new ones
  // replace them.
  Kill();
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return errno;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    int err = errno;
    close(toChild[0]);
    close(toChild[1]);
    return err;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipes are close-on-exec, so only these copies, made at 0 and 1 in the child, reach the
  // helper.
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  if (stderrFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  int rc = SpawnProcess(argv, SpawnGroup::kNewSession, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends whether or not the spawn worked; a kept write end of
  // fromChild would stop reads from ever seeing end of file.
  close(toChild[0]);
  close(fromChild[1]);
  if (rc != 0) {
    close(toChild[1]);
    close(fromChild[0]);
    return rc;
  }
  pid_ = pid;
  in_ = toChild[1];
  out_ = fromChild[0];
  buffer_.clear();
  return 0;
}

bool PipedChild::Write(const std::string& data) {
  if (in_ < 0) return false;
  // A helper that died leaves a pipe without reader: the write fails with
  // EPIPE instead of killing us, since the signal is ignored while writing.
  struct sigaction ignore {}, old{};
  // SIGPIPE is ignored only for this write, and the old action is put back afterwards.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  bool ok = WriteAll(in_, data);
  sigaction(SIGPIPE, &old, nullptr);
  return ok;
}

PipedChild::ReadResult PipedChild::DoFill(int64_t deadlineMs) {
  if (out_ < 0) return ReadResult::kClosed;
  for (;;) {
    int64_t left = deadlineMs - MonotonicMs();
    if (left <= 0) return ReadResult::kTimedOut;
    pollfd fd{out_, POLLIN, 0};
    // Each poll waits at most 60 s, so the wait fits an int; a time-out just loops to recompute
    // what is left.
    int ready = poll(&fd, 1, static_cast<int>(left > 60000 ? 60000 : left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return ReadResult::kClosed;
    }
    if (ready == 0) continue;
    char chunk[65536];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the helper closed its output; bytes already in buffer_ stay there.
    if (n <= 0) return ReadResult::kClosed;
    buffer_.append(chunk, static_cast<size_t>(n));
    return ReadResult::kOk;
  }
}

PipedChild::ReadResult PipedChild::ReadLine(std::string& line, int64_t deadlineMs) {
  for (;;) {
    // A buffer of "ab\ncd" gives the line "ab" and keeps "cd" for later.
    size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      line.assign(buffer_, 0, end);
      buffer_.erase(0, end + 1);
      return ReadResult::kOk;
    }
    ReadResult r = DoFill(deadlineMs);
    if (r != ReadResult::kOk) return r;
  }
}

PipedChild::ReadResult PipedChild::ReadBytes(size_t n, std::string& out, int64_t deadlineMs) {
  // On a time-out, the bytes read so far stay in buffer_ for the next call.
  while (buffer_.size() < n) {
    ReadResult r = DoFill(deadlineMs);
    if (r != ReadResult::kOk) return r;
  }
  out.assign(buffer_, 0, n);
  buffer_.erase(0, n);
  return ReadResult::kOk;
}

void PipedChild::Kill() {
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  in_ = out_ = -1;
  buffer_.clear();
  if (pid_ > 0) {
    // The child leads its own session and process group: this reaches what
    // it started as well.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status;
    // Reaping keeps the killed helper from staying a zombie; only EINTR is retried.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

void PipedChild::Close(int waitMs) {
  if (in_ >= 0) close(in_);
  in_ = -1;
  if (pid_ > 0) {
    const int64_t deadline = MonotonicMs() + waitMs;
    int status;
    // Checks every 20 ms without blocking; with waitMs of 0 or less the loop is skipped and Kill
    // does everything.
    while (MonotonicMs() < deadline) {
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) {
        // It ended; anything it left behind in its group goes with it.
        kill(-pid_, SIGKILL);
        // Clearing pid_ here means the later Kill only closes the output pipe and neither signals
        // nor waits again.
        pid_ = -1;
        break;
      }
      poll(nullptr, 0, 20);
    }
  }
  Kill();
}

}  // namespace platform
