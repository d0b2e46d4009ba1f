// The fork, the pipe and the parent's read loop behind RunInChild.
#include "platform/ChildRunner.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {

bool ChildOutput::Write(const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd_, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

namespace {

// The child needs none of the parent's open files. Closing them keeps it
// from holding the parent's locks (a named lock is an open lock file) and
// connections alive, should it outlive the parent stuck in a library.
void CloseInheritedFiles(int keep) {
  long maxFd = sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  for (int f = 3; f < maxFd; ++f)
    if (f != keep) ::close(f);
}

[[noreturn]] void RunChildSide(int fd, const std::function<int(ChildOutput&)>& body) {
  CloseInheritedFiles(fd);
  // Ctrl-C belongs to the parent, which ends this process when it cancels.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGPIPE, SIG_DFL);
  // A crash here is an expected end, reported by the parent, and leaves no
  // core file behind.
  struct rlimit noCore {};
  setrlimit(RLIMIT_CORE, &noCore);
  ChildOutput out(fd);
  int code = body(out);
  _exit(code);
}

// The child process and the read end of its pipe; killed and reaped unless
// it was waited for.
class Child {
 public:
  ~Child() {
    CloseRead();
    if (pid_ > 0) Kill();
  }
  bool Start(const std::function<int(ChildOutput&)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
    if (pid_ == 0) {
      ::close(fds[0]);
      RunChildSide(fds[1], body);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    return true;
  }
  int Fd() const { return fd_; }
  void CloseRead() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    int status;
    Reap(status, 0);
  }
  // Waits for the child's end and fills `result` from its status.
  void Wait(ChildRunResult& result) {
    int status = 0;
    if (!Reap(status, 0)) {
      result.end = ChildRunResult::End::kCrashed;
      return;
    }
    if (WIFEXITED(status)) {
      result.end = ChildRunResult::End::kExited;
      result.exitCode = WEXITSTATUS(status);
    } else {
      result.end = ChildRunResult::End::kCrashed;
      result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
  }

 private:
  bool Reap(int& status, int flags) {
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, flags);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    return r > 0;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace

ChildRunResult RunInChild(const std::function<int(ChildOutput&)>& body,
                          const std::function<bool(const char*, size_t)>& onOutput,
                          const ChildRunOptions& options) {
  using Clock = std::chrono::steady_clock;
  ChildRunResult result;
  Child child;
  if (!child.Start(body)) return result;
  auto lastData = Clock::now();
  char chunk[65536];
  for (;;) {
    pollfd pfd{child.Fd(), POLLIN, 0};
    int pr = ::poll(&pfd, 1, options.pollMs);
    if (pr < 0 && errno != EINTR) break;
    if (pr <= 0) {
      if (options.keepGoing && !options.keepGoing()) {
        result.end = ChildRunResult::End::kCancelled;
        return result;  // the child is killed on the way out
      }
      if (Clock::now() - lastData > std::chrono::milliseconds(options.stallTimeoutMs)) {
        result.end = ChildRunResult::End::kTimedOut;
        return result;
      }
      continue;
    }
    ssize_t got = ::read(child.Fd(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the child has ended
    lastData = Clock::now();
    if (!onOutput(chunk, static_cast<size_t>(got))) {
      result.end = ChildRunResult::End::kStopped;
      return result;
    }
  }
  child.CloseRead();
  child.Wait(result);
  return result;
}

}  // namespace platform
