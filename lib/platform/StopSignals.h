// Ctrl-C and SIGTERM as a request to stop a long-running role cleanly (the
// auto-index monitor): while a StopSignalWatch exists, either signal only
// sets a flag that the role's loop looks at; the previous handlers come back
// when it goes.
#pragma once

namespace platform {

class StopSignalWatch {
 public:
  StopSignalWatch();
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  // Whether a stop signal came since the watch began; the signal's number.
  bool StopRequested() const;
  int Signal() const;
  // A descriptor that becomes readable when a stop signal comes, so that a
  // loop can wait for it with its other descriptors instead of looking at
  // the flag on a timer (-1 if it could not be made).
  int Fd() const;
};

}  // namespace platform
