// A program run on a pseudo-terminal for the tests that need one (line
// editing, questions asked on a terminal, progress lines): keys typed into
// it, what it wrote collected, its exit code.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace testpty {

// A program on a pseudo-terminal: what it writes is collected, keys are
// typed into it.
class PtySession {
 public:
  explicit PtySession(const std::vector<std::string>& args, const std::string& program = LOOKWISE_BIN) {
    winsize ws{};
    ws.ws_row = 50;
    ws.ws_col = 200;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("TERM", "xterm", 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~PtySession() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool Started() const { return pid_ > 0 && master_ >= 0; }
  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // Reads until `text` has been written (true) or 30 seconds passed.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 600; ++i) {
      if (output_.find(text, seen_) != std::string::npos) {
        seen_ = output_.find(text, seen_) + text.size();
        return true;
      }
      Drain(50);
    }
    return false;
  }
  int WaitExit() {
    for (int i = 0; i < 600; ++i) {
      Drain(50);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        Drain(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
    }
    return -1;
  }
  const std::string& Output() const { return output_; }

 private:
  void Drain(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0)
      output_.append(buf, static_cast<size_t>(n));
    else  // the terminal hung up: the program has ended or is ending
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
  size_t seen_ = 0;
};

}  // namespace testpty
