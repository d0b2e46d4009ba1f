// Counting Ctrl-C presses for the progress windows of this process. A
// signal handler can do next to nothing safely, so it bumps one lock-free
// counter that the dialog threads read on their timers.
#include "platform/InterruptKey.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace {

// The handler and the state it needs exist once per process by nature of
// signals; the mutex only orders installing and restoring.
std::atomic<unsigned> g_presses{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the signal handler needs a lock-free counter");

std::mutex g_installMutex;
int g_watchers = 0;
struct sigaction g_previous;

void CountPress(int) { g_presses.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

namespace platform {

InterruptWatch::InterruptWatch() {
  std::lock_guard<std::mutex> lock(g_installMutex);
  if (g_watchers == 0) {
    struct sigaction action {};
    action.sa_handler = CountPress;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, &g_previous) != 0) return;
  }
  ++g_watchers;
  active_ = true;
  seen_ = g_presses.load(std::memory_order_relaxed);
}

InterruptWatch::~InterruptWatch() {
  if (!active_) return;
  std::lock_guard<std::mutex> lock(g_installMutex);
  if (--g_watchers == 0) sigaction(SIGINT, &g_previous, nullptr);
}

unsigned InterruptWatch::TakePresses() {
  if (!active_) return 0;
  unsigned now = g_presses.load(std::memory_order_relaxed);
  unsigned fresh = now - seen_;
  seen_ = now;
  return fresh;
}

}  // namespace platform
