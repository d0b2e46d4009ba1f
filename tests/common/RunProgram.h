// Runs the built program as a process: its arguments, no terminal on stdin,
// and what it wrote to stdout and stderr with its exit code.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/Files.h"

namespace testprog {

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// `text` in single quotes for the shell, a quote inside written as '\''.
inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs Lookwise56 with `args`; its output goes through out.txt and err.txt
// in `scratch` (a folder path ending in "/").
inline Outcome RunLookwise(const std::vector<std::string>& args, const std::string& scratch) {
  const std::string outFile = scratch + "out.txt", errFile = scratch + "err.txt";
  std::string command = ShellQuote(LOOKWISE_BIN);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " >" + ShellQuote(outFile) + " 2>" + ShellQuote(errFile) + " </dev/null";
  const int status = std::system(command.c_str());
  Outcome run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = testfiles::ReadFile(outFile);
  run.err = testfiles::ReadFile(errFile);
  return run;
}

}  // namespace testprog
