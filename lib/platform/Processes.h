// Processes of this user: counting those of an executable name (for the wait
// until other instances have ended), starting a program, thread priority.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Number of running processes of the current user whose executable file
// name is `exeName` (this process included).
int CountProcesses(const std::string& exeName);
// Their process ids. The name is the file name of the process's executable
// (or its short command name when the executable cannot be read); ended
// processes that are not yet reaped do not count.
std::vector<int> FindProcesses(const std::string& exeName);

// The full path of the program `name` as the shell finds it on PATH (an
// executable file), or "" when it is not installed.
std::string FindProgram(const std::string& name);

// Whether the process `pid` still runs (one that ended but is not yet
// reaped does not).
bool ProcessIsRunning(int pid);

// How a detached program is started.
struct StartOptions {
  // Standard output and error are appended to this file (made with mode
  // 0600 when missing); /dev/null when empty.
  std::string outputFile{};
  // The folder it starts in; this process's current folder when empty.
  std::string workDir{};
  // Gets the new process's id (may be null).
  int* pid = nullptr;
};

// Starts `program` with `args` detached from this process and its terminal,
// and does not wait: the program gets a session of its own (no controlling
// terminal, so it neither reads the caller's keys nor gets its hang-up), its
// standard input is /dev/null, and its standard output and error go where
// `options` say. It is reaped by this process, so no zombie is left.
// A program without "/" is looked up in PATH. Every program the program
// starts on its own (successor instances, the monitor, the updater, the
// desktop's file opener) starts here. False when it could not be started
// (also when the output file cannot be opened); errno says why.
bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const StartOptions& options = {});

// Thread priorities by their Windows values, so that they can be logged by
// name: idle (-15) and background mode (0x10000 begin, 0x20000 end) map to
// nice 19 with the idle I/O class; normal (0) restores what the thread had.
enum : int {
  THREAD_PRIORITY_IDLE = -15, THREAD_PRIORITY_LOWEST = -2, THREAD_PRIORITY_BELOW_NORMAL = -1,
  THREAD_PRIORITY_NORMAL = 0, THREAD_PRIORITY_ABOVE_NORMAL = 1, THREAD_PRIORITY_HIGHEST = 2,
  THREAD_PRIORITY_TIME_CRITICAL = 15, THREAD_MODE_BACKGROUND_BEGIN = 0x10000,
  THREAD_MODE_BACKGROUND_END = 0x20000,
};
// Acts on the calling thread only. Raising the priority again after idle
// needs the right to lower a nice value (root, or RLIMIT_NICE); without it
// the call fails and LastPriorityError() says why.
bool SetThreadPriority(int priority);
int GetThreadPriority();
// errno of the last failed SetThreadPriority on this thread.
int LastPriorityError();

}  // namespace platform
