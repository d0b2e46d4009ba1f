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

// Starts `program` with `args`, detached (own session, reaped by this
// process, no zombie); does not wait. A program without "/" is looked up in
// PATH. False when it could not be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& args);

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
