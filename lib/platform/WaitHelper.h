// The wait for other instances of a program to end.
#pragma once

#include <string>

class CWaitHelper {
 public:
  // Returns when at most one process named `exeName` is left (the caller
  // itself) or when `timeoutMs` has passed. Reports nothing.
  void WaitForOneInstance(const std::string& exeName, int timeoutMs);
};
