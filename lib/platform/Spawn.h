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
};

// Starts argv[0] (looked up on PATH unless it holds a "/") with `argv` and
// this process's environment; `actions` (may be null) set up its files.
// Returns 0 with `pid` set, or the error number.
int SpawnProcess(const std::vector<std::string>& argv, SpawnGroup group, const posix_spawn_file_actions_t* actions,
                 pid_t* pid);

// Starts a program that must outlive us and never touch our terminal (the
// auto-index monitor): a session of its own, standard input, output and
// error on /dev/null, reaped in the background. False when it could not be
// started.
bool StartDetachedWithoutTerminal(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
