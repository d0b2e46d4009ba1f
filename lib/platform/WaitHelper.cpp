// The waits for other instances of a program to end: the process list is
// looked at every 100 ms until one instance (the caller) is left, or the
// given processes are looked at every 50 ms until all have ended.
#include "platform/WaitHelper.h"

#include <chrono>
#include <thread>

#include "platform/Processes.h"

void CWaitHelper::WaitForOneInstance(const std::string& exeName, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (platform::CountProcesses(exeName) > 1) {
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(100)));
  }
}

bool CWaitHelper::WaitForProcessesToEnd(const std::vector<int>& pids, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    bool anyRunning = false;
    for (int pid : pids) anyRunning = anyRunning || platform::ProcessIsRunning(pid);
    if (!anyRunning) return true;
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(50)));
  }
}
