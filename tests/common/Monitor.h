// Ending an auto-index monitor that a test's program started in the test's
// private home (switching auto-indexing on starts one): once it holds the
// indexing lock it is asked to exit, again and again, until the lock is
// free. A monitor runs at idle priority, so on a busy machine it may not
// get to the request in time: it is then ended by its process id (the
// program of this build whose LOOKWISE_HOME is the test's).
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/Files.h"
#include "platform/Messages.h"
#include "platform/NamedLock.h"
#include "platform/Processes.h"
#include "util/ProgramNames.h"

namespace testmonitor {

constexpr const char* kIndexingLock = "AppExe__Lookwise 5.6-Indexing";

// Kills the monitors started with this process's LOOKWISE_HOME.
inline void KillOwnMonitors() {
  const char* home = std::getenv("LOOKWISE_HOME");
  if (!home) return;
  const std::string wanted = std::string("LOOKWISE_HOME=") + home;
  for (int pid : platform::FindProcesses(kExeName)) {
    std::string env = testfiles::ReadFile("/proc/" + std::to_string(pid) + "/environ");
    for (size_t at = 0; at < env.size();) {
      size_t end = env.find('\0', at);
      if (end == std::string::npos) end = env.size();
      if (env.compare(at, end - at, wanted) == 0) {
        kill(pid, SIGKILL);
        break;
      }
      at = end + 1;
    }
  }
}

// True when no monitor holds the lock at the end. `startLimit`: how long to
// wait for a monitor to appear at all.
inline bool StopMonitor(std::chrono::milliseconds startLimit = std::chrono::seconds(10)) {
  using Clock = std::chrono::steady_clock;
  auto end = Clock::now() + startLimit;
  while (!platform::NamedLock::IsHeld(kIndexingLock) && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  end = Clock::now() + std::chrono::seconds(20);
  while (platform::NamedLock::IsHeld(kIndexingLock) && Clock::now() < end) {
    platform::BroadcastMessage(kMsgExitNow);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (platform::NamedLock::IsHeld(kIndexingLock)) KillOwnMonitors();
  end = Clock::now() + std::chrono::seconds(10);
  while (platform::NamedLock::IsHeld(kIndexingLock) && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !platform::NamedLock::IsHeld(kIndexingLock);
}

}  // namespace testmonitor
