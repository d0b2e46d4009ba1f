// Stop signals as a flag (see StopSignals.h).
#include "platform/StopSignals.h"

#include <signal.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<int> g_signal{0};
struct sigaction g_oldInt, g_oldTerm;

void OnStopSignal(int sig) { g_signal.store(sig); }

}  // namespace

StopSignalWatch::StopSignalWatch() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_oldInt);
  sigaction(SIGTERM, &action, &g_oldTerm);
}

StopSignalWatch::~StopSignalWatch() {
  sigaction(SIGINT, &g_oldInt, nullptr);
  sigaction(SIGTERM, &g_oldTerm, nullptr);
}

bool StopSignalWatch::StopRequested() const { return g_signal.load() != 0; }
int StopSignalWatch::Signal() const { return g_signal.load(); }

}  // namespace platform
