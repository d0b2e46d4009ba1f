// Ending an auto-index monitor that a test's program started in the test's
// private home (switching auto-indexing on starts one): once it holds the
// indexing lock it is asked to exit, again and again, until the lock is free.
#pragma once

#include <chrono>
#include <thread>

#include "platform/Messages.h"
#include "platform/NamedLock.h"
#include "util/ProgramNames.h"

namespace testmonitor {

constexpr const char* kIndexingLock = "AppExe__Lookwise 5.6-Indexing";

// True when no monitor holds the lock at the end. `startLimit`: how long to
// wait for a monitor to appear at all.
inline bool StopMonitor(std::chrono::milliseconds startLimit = std::chrono::seconds(10)) {
  using Clock = std::chrono::steady_clock;
  auto end = Clock::now() + startLimit;
  while (!platform::NamedLock::IsHeld(kIndexingLock) && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  end = Clock::now() + std::chrono::seconds(90);
  while (platform::NamedLock::IsHeld(kIndexingLock) && Clock::now() < end) {
    platform::BroadcastMessage(kMsgExitNow);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return !platform::NamedLock::IsHeld(kIndexingLock);
}

}  // namespace testmonitor
