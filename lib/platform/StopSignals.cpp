// Stop signals as a flag (see StopSignals.h).
#include "platform/StopSignals.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace platform {
namespace {

// 0 while no stop signal has come; otherwise the number of the last one.
std::atomic<int> g_signal{0};
std::atomic<int> g_wakeFd{-1};
// The handlers in place before the watch began; the destructor puts them back.
struct sigaction g_oldInt, g_oldTerm;

void OnStopSignal(int sig) {
  g_signal.store(sig);
  // The handler touches only atomics and write, because a signal handler may call only
  // async-signal-safe functions.
  const int fd = g_wakeFd.load();
  if (fd >= 0) {
    uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);  // async-signal-safe
  }
}

}  // namespace

StopSignalWatch::StopSignalWatch() {
  g_signal = 0;
  // Non-blocking, so the handler's write never blocks; -1 when no eventfd could be made.
  g_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_oldInt);
  sigaction(SIGTERM, &action, &g_oldTerm);
}

StopSignalWatch::~StopSignalWatch() {
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
  // Exchanged for -1 before the close, so that Fd() stops handing out a descriptor about to be
  // closed.
  const int fd = g_wakeFd.exchange(-1);
  if (fd >= 0) close(fd);
}

bool StopSignalWatch::StopRequested() const { return g_signal.load() != 0; }
int StopSignalWatch::Signal() const { return g_signal.load(); }
int StopSignalWatch::Fd() const { return g_wakeFd.load(); }

}  // namespace platform
