// Running a function of this program in a child process of its own and
// streaming what it writes back to the parent: for code that may crash,
// loop or stall on bad input (a library walking a damaged file), so the
// caller sees a failed run instead of a crash or a hang of its own.
//
// The child starts as a copy of this process (fork), closes every inherited
// file but its output, leaves Ctrl-C to the parent and writes no core file.
// The parent reads its output as it comes, polls for cancellation, and
// kills the child when it sends nothing for the stall time-out, when the
// caller stops reading, or when the run is cancelled.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The child's end of the stream.
class ChildOutput {
 public:
  explicit ChildOutput(int fd) : fd_(fd) {}
  // Writes all of `data`; false when the parent has gone.
  bool Write(const char* data, size_t n);
  bool Write(const std::string& data) { return Write(data.data(), data.size()); }

 private:
  int fd_;
};

struct ChildRunOptions {
  // The child is killed when it sends nothing for this long.
  int stallTimeoutMs = 60 * 1000;
  // How often `keepGoing` is asked while the child is silent.
  int pollMs = 212;
  // Polled while waiting; false cancels the run (the child is killed). May
  // be empty.
  std::function<bool()> keepGoing;
};

struct ChildRunResult {
  enum class End {
    kExited,      // the child ended by itself; see exitCode
    kCrashed,     // the child was ended by a signal; see signal
    kTimedOut,    // it stalled and was killed
    kCancelled,   // keepGoing said stop; it was killed
    kStopped,     // onOutput returned false; it was killed
    kNotStarted,  // no pipe or no process could be made
  };
  End end = End::kNotStarted;
  int exitCode = 0;  // kExited: the value the function returned
  int signal = 0;    // kCrashed: the signal that ended it
};

// Runs `body` in a child process; its return value becomes the child's exit
// code. `onOutput` gets the bytes the child writes, in order, in chunks of
// any size, and returns false to stop the run.
ChildRunResult RunInChild(const std::function<int(ChildOutput&)>& body,
                          const std::function<bool(const char*, size_t)>& onOutput,
                          const ChildRunOptions& options = {});

}  // namespace platform
