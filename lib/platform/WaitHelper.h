// The wait for other instances of a program to end.
#pragma once

#include <string>
#include <vector>

// How long the other instances of the program get to exit when asked to
// (before an uninstall, a compaction or an update).
constexpr int kOtherInstancesExitWaitMs = 12012;

class CWaitHelper {
 public:
  // Returns when at most one process named `exeName` is left (the caller
  // itself) or when `timeoutMs` has passed. Reports nothing.
  void WaitForOneInstance(const std::string& exeName, int timeoutMs);
  // Returns when none of the processes `pids` runs any more (true) or when
  // `timeoutMs` has passed (false). The exit wait uses it with the
  // processes its broadcast reached: those are the ones asked to end.
  bool WaitForProcessesToEnd(const std::vector<int>& pids, int timeoutMs);
};
