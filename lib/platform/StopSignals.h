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
};

}  // namespace platform
