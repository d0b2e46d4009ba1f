// The servers of the updater's tests: update_servers.py started on loopback
// (FTP with an account, HTTP, or one that never answers), stopped with the
// object. Its request log goes to a file the tests can read.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Files.h"

namespace updatetest {

inline std::string ServersScript() { return std::string(LOOKWISE_SOURCE_DIR) + "/tests/updater/update_servers.py"; }

class TestServer {
 public:
  // `args` after the script: "ftp ROOT USER PASSWORD ...", "http ROOT", "silent".
  TestServer(const std::vector<std::string>& args, const std::string& logFile) : logFile_(logFile) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      FILE* err = std::fopen(logFile.c_str(), "w");
      if (err) dup2(fileno(err), 2);
      close(out[0]);
      close(out[1]);
      std::vector<std::string> all{"/usr/bin/python3", ServersScript()};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) ADD_FAILURE() << "test server did not start: " << testfiles::ReadFile(logFile);
  }
  ~TestServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return port_; }
  std::string Log() const { return testfiles::ReadFile(logFile_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string logFile_;
};

// Patchrunner on a pseudo-terminal: keys typed into it, what it wrote
// collected, its exit code.
class PtyRun {
 public:
  explicit PtyRun(const std::vector<std::string>& args) {
    winsize ws{};
    ws.ws_row = 50;
    ws.ws_col = 200;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      std::vector<char*> argv{const_cast<char*>(PATCHRUNNER_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(PATCHRUNNER_BIN, argv.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // Reads until `text` has been written (true) or 20 seconds passed.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 400 && output_.find(text) == std::string::npos; ++i) Drain(50);
    return output_.find(text) != std::string::npos;
  }
  int WaitExit() {
    for (int i = 0; i < 400; ++i) {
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
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) output_.append(buf, static_cast<size_t>(n));
    else usleep(ms * 1000);
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace updatetest
