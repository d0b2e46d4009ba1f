// Starting a child process with a clean signal state (nothing blocked,
// every signal at its default, whatever this process blocks or ignores),
// detached from our terminal's signals in a session or process group of its
// own.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

enum class SpawnGroup {
  kNewSession,       // outlives our terminal
  kNewProcessGroup,  // can be ended together with what it starts
  kSameGroup,        // ours: it may read our terminal, and Ctrl-C reaches it too
};

// Starts argv[0] (looked up on PATH unless it holds a "/") with `argv` and
// this process's environment; `actions` (may be null) set up its files.
// Returns 0 with `pid` set, or the error number.
int SpawnProcess(const std::vector<std::string>& argv, SpawnGroup group, const posix_spawn_file_actions_t* actions,
                 pid_t* pid);

// Runs argv[0] in our process group with our standard input,
// output and error, and waits until it ends. 0 with `exitCode` (or, when a
// signal ended it, `signal`) set; else the error number of the start.
int RunAndWait(const std::vector<std::string>& argv, int* exitCode, int* signal);

}  // namespace platform
