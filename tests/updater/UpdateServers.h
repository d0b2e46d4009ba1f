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
#include "common/PtySession.h"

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

// Patchrunner on a pseudo-terminal.
class PtyRun : public testpty::PtySession {
 public:
  explicit PtyRun(const std::vector<std::string>& args) : PtySession(args, PATCHRUNNER_BIN) {}
};

}  // namespace updatetest
