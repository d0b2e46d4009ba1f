// A fresh data folder with a small tree of awkwardly named files, indexed
// by the real program ("/Paths add" and "/Reindex" run as processes), and
// helpers to run the program again with arguments, standard input, a pipe
// kept open or a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/PtySession.h"
#include "common/TestDb.h"

namespace uitest {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

inline void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Undoes the escapes of a tsv field.
inline std::string UnTsv(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 >= field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    if (c == 't') out += '\t';
    else if (c == 'n') out += '\n';
    else if (c == 'r') out += '\r';
    else if (c == '\\') out += '\\';
    else if (c == 'x' && i + 2 < field.size() + 1) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

inline std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t pos; (pos = text.find(sep, start)) != std::string::npos; start = pos + 1)
    parts.push_back(text.substr(start, pos - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Waits for a child without hanging the test run: after `seconds` the child
// is killed and -1 returned.
inline int WaitExit(pid_t pid, int seconds = 60) {
  int status = 0;
  for (int i = 0; i < seconds * 20; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// The names of the tree and the files that hold the word "kangaroo" (in
// their text, or in their name).
class UiTest : public ::testing::Test {
 protected:
  static std::set<std::string> KangarooFiles() {
    return {"alpha report.txt", "quote\"d.txt", "line\nbreak.txt", "tab\tname.txt",
            "bad\xff.txt",      "sub/annual.txt", "sub/kangaroo"};
  }

  void SetUp() override {
    tree_ = home_.Dir() + "tree/";
    Write(tree_ + "alpha report.txt", "kangaroo budget meeting");
    Write(tree_ + "quote\"d.txt", "the kangaroo jumps");
    Write(tree_ + "line\nbreak.txt", "kangaroo");
    Write(tree_ + "tab\tname.txt", "kangaroo");
    Write(tree_ + "bad\xff.txt", "kangaroo");
    Write(tree_ + "other.md", "wombat");
    Write(tree_ + "sub/annual.txt", "annual budget report kangaroo");
    Write(tree_ + "sub/kangaroo", "a name without a period");
    Outcome add = Run({"/Paths", "add", tree_});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    Outcome reindex = Run({"/Reindex", tree_});
    ASSERT_EQ(reindex.exitCode, 0) << reindex.out << reindex.err;
  }

  // Runs the program with `args`, `input` on its standard input.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string in = home_.Dir() + "in.txt", out = home_.Dir() + "out.txt", err = home_.Dir() + "err.txt";
    Write(in, input);
    pid_t pid = fork();
    if (pid == 0) {
      int fdIn = open(in.c_str(), O_RDONLY), fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
          fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fdIn, 0);
      dup2(fdOut, 1);
      dup2(fdErr, 2);
      std::vector<char*> argv;
      for (const std::string& w : wrapper_) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(const_cast<char*>(LOOKWISE_BIN));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    Outcome o;
    o.exitCode = WaitExit(pid);
    o.out = testdb::ReadFile(out);
    o.err = testdb::ReadFile(err);
    return o;
  }

  // The names of tsv rows, relative to the tree (the tsv escapes undone).
  std::set<std::string> TsvNames(const std::string& tsv) {
    std::set<std::string> names;
    for (const std::string& line : Split(tsv, '\n')) {
      if (line.empty()) continue;
      std::vector<std::string> fields = Split(line, '\t');
      EXPECT_EQ(fields.size(), 5u) << line;
      if (fields.size() < 3) continue;
      std::string path = UnTsv(fields[2]) + UnTsv(fields[0]);
      if (path.rfind(tree_, 0) == 0) path = path.substr(tree_.size());
      names.insert(path);
    }
    return names;
  }

  testdb::TempHome home_;
  std::string tree_;
  // A program (with its arguments) that Run starts instead, with the
  // program's path and arguments after its own.
  std::vector<std::string> wrapper_;
};

using testpty::PtySession;


}  // namespace uitest
