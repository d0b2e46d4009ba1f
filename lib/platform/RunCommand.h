// Running an outside program and collecting what it prints, without a shell:
// the arguments go to the program exactly as given, so nothing in them (a
// file name with blanks, quotes or semicolons) can change what runs. The run
// has a time limit and a cap on the output kept; a program that passes
// either is killed together with everything it started.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "util/Status.h"

namespace platform {

struct CommandLimits {
  int timeoutMs = 60 * 1000;
  // Bytes of standard output kept; reaching it stops the program.
  size_t maxOutput = size_t{64} << 20;
  // Bytes of standard error kept (the rest is read and dropped).
  size_t maxErrorOutput = 4096;
};

struct CommandResult {
  bool started = false;      // the program could be started
  int startError = 0;        // errno when it could not (ENOENT: no such program)
  bool timedOut = false;     // killed at the time limit
  bool outputCapped = false; // killed when its output reached the cap
  int exitCode = -1;         // its exit status, when it exited by itself
  int signal = 0;            // the signal that ended it, else 0
  std::string output;        // standard output, up to the cap
  std::string errorOutput;   // the start of standard error

  bool ExitedCleanly() const { return started && !timedOut && !outputCapped && signal == 0 && exitCode == 0; }
};

// Runs argv[0] (looked up in PATH when it holds no "/") with the arguments
// argv[1...], standard input from /dev/null, in a session (and process
// group) of its own, without a terminal.
// Waits until it ends, the time limit passes or the output cap is reached.
CommandResult RunCommand(const std::vector<std::string>& argv, const CommandLimits& limits);

// Splits a command line into arguments the way a shell splits words, and no
// more: blanks separate, "..." and '...' group, a backslash takes the next
// character literally (inside double quotes only before " and \). Nothing is
// expanded. An unterminated quote fails, with no arguments.
util::Status SplitCommandLine(const std::string& line, std::vector<std::string>& args);

}  // namespace platform
