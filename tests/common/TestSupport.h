// Helpers of the platform tests: whole files written and read, a private set
// of XDG folders per test, and a forked second process that talks to the
// test through pipes.
#pragma once

#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "common/Files.h"
#include "common/SavedEnv.h"

namespace testsupport {

inline std::string ReadSelfExe() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

using testfiles::ReadFile;
using testfiles::WriteFile;

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

inline void RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Points HOME and every XDG folder at a fresh temporary folder for the life
// of the object, so tests never touch the real user's files.
class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/lwplat-XXXXXX";
    root_ = mkdtemp(tmpl);
    root_ += "/";
    const char* names[][2] = {{"HOME", "home"},          {"XDG_CONFIG_HOME", "config"},
                              {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "run"},
                              {"TMPDIR", "tmp"},         {"LOOKWISE_HOME", "lookwise"}};
    for (auto& n : names) {
      std::string dir = root_ + n[1];
      mkdir(dir.c_str(), 0700);
      env_.Set(n[0], dir);
    }
  }
  ~TempHome() { RemoveTree(root_); }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& rel) const { return root_ + rel; }

 private:
  SavedEnv env_;
  std::string root_;
};

// A forked copy of the test process running `body`; its exit code is the
// body's result. Both sides can wait for a byte from the other.
class Child {
 public:
  struct Channel {
    int in, out;
    void Signal(char c = '!') const { (void)!write(out, &c, 1); }
    // The next byte from the other side, or 0 when it closed its end.
    char Await() const {
      char c = 0;
      return read(in, &c, 1) == 1 ? c : 0;
    }
    void Send(const std::string& text) const { (void)!write(out, text.data(), text.size()); }
  };

  explicit Child(const std::function<int(const Channel&)>& body) {
    int toChild[2], toParent[2];
    (void)!pipe(toChild);
    (void)!pipe(toParent);
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild[1]);
      close(toParent[0]);
      int rc = body(Channel{toChild[0], toParent[1]});
      _exit(rc);
    }
    close(toChild[0]);
    close(toParent[1]);
    channel_ = Channel{toParent[0], toChild[1]};
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    close(channel_.in);
    close(channel_.out);
  }
  const Channel& Io() const { return channel_; }
  pid_t Pid() const { return pid_; }
  // Everything the child sends until it closes its end.
  std::string ReadAll() {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(channel_.in, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
  }
  // The exit code (-1 when killed by a signal).
  int Wait() {
    if (pid_ <= 0) return exitCode_;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
  }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
  Channel channel_{-1, -1};
};

}  // namespace testsupport
