// The auto-index monitor in a window: what start-up hands over, and the
// entry point. Nothing here names Qt, so start-up includes it without the
// toolkit's headers.
#pragma once

#include <functional>

#include "autoindex/IdxMonitor.h"

struct MonitorWindowContext {
  AppServices app;
  CIdxMonitorOptions options;
  // Keeps the priority chosen with the slider for the next start.
  std::function<void(int priority)> savePriority;
};

// Runs the monitor on a thread of its own and its window on this one until
// the monitor stops (the window's confirmed Exit, EXIT-NOW, Ctrl-C, ...);
// the monitor's exit code. Inside the window library; start-up reaches it
// through RunMonitorWindow (ui/WindowLaunch.h), which loads the library.
int OpenMonitorWindow(MonitorWindowContext& ctx);
