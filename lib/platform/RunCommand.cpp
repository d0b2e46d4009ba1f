// Spawning a program with posix_spawn, reading its output through pipes with
// poll until it ends, and killing its process group at the limits.
#include "platform/RunCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/Spawn.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Both ends of a pipe, closed with the object.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void CloseRead() {
    if (fd[0] >= 0) ::close(fd[0]);
    fd[0] = -1;
  }
  void CloseWrite() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
};

// Reads what is waiting on `fd` into `out`, keeping at most `cap` bytes.
// Returns false at the end of the stream (or on an error). `overflow` is set
// when bytes past the cap arrived.
bool Drain(int fd, std::string& out, size_t cap, bool& overflow) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      size_t room = cap - out.size();
      size_t take = static_cast<size_t>(got) < room ? static_cast<size_t>(got) : room;
      out.append(buffer, take);
      if (take < static_cast<size_t>(got)) overflow = true;
      if (overflow) return true;
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

void Reap(pid_t pid, CommandResult& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandLimits& limits) {
  CommandResult result;
  if (argv.empty() || argv[0].empty()) {
    result.startError = EINVAL;
    return result;
  }
  Pipe out, err;
  if (!out.Open() || !err.Open()) {
    result.startError = errno;
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);

  // A session of its own: no terminal to read keys from or to be hung up
  // by, and, as the leader of its own process group, a time-out also ends
  // what it started.
  pid_t pid = 0;
  int rc = SpawnProcess(argv, SpawnGroup::kNewSession, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  out.CloseWrite();
  err.CloseWrite();
  if (rc != 0) {
    result.startError = rc;
    return result;
  }
  result.started = true;

  ::fcntl(out.fd[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err.fd[0], F_SETFL, O_NONBLOCK);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
  bool errOverflow = false;
  bool stop = false;
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timedOut = stop = true;
      break;
    }
    pollfd fds[2];
    int n = 0;
    if (out.fd[0] >= 0) fds[n++] = {out.fd[0], POLLIN, 0};
    if (err.fd[0] >= 0) fds[n++] = {err.fd[0], POLLIN, 0};
    int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      stop = true;
      break;
    }
    if (ready <= 0) continue;
    if (out.fd[0] >= 0 && !Drain(out.fd[0], result.output, limits.maxOutput, result.outputCapped))
      out.CloseRead();
    if (result.outputCapped) {
      stop = true;
      break;
    }
    if (err.fd[0] >= 0 && !Drain(err.fd[0], result.errorOutput, limits.maxErrorOutput, errOverflow))
      err.CloseRead();
    errOverflow = false;  // the rest of standard error is dropped
  }
  // Both pipes are closed: the program has ended or closed its output. Give
  // it what is left of the time to exit.
  while (!stop) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
      return result;
    }
    if (done < 0 && errno != EINTR) return result;
    if (Clock::now() >= deadline) {
      result.timedOut = stop = true;
      break;
    }
    ::poll(nullptr, 0, 10);
  }
  ::kill(-pid, SIGKILL);
  Reap(pid, result);
  return result;
}

util::Status SplitCommandLine(const std::string& line, std::vector<std::string>& args) {
  args.clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
      continue;
    }
    if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[++i];
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) args.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else {
      word += c;
    }
  }
  if (quote) {
    args.clear();
    return util::Status::InvalidArgument("unterminated quote in command line");
  }
  if (inWord) args.push_back(word);
  return util::Status::OK();
}

}  // namespace platform
