// The windowed roles on Qt: the entries of the window library that start-up
// loads (ui/WindowLaunch.h) when a window opens.
#pragma once

#include <functional>

#include "ui/WindowLaunch.h"

struct MonitorWindowContext;

// Opens the search window and runs it until it closes; the exit code of
// the role (0 when the window was closed).
int OpenSearchWindow(WindowRoleContext& ctx);

// Runs `work` on a thread of its own while this thread shows what the work
// reports (message boxes, progress windows) as windows; returns the exit
// code of `work` once it has ended. For one-shot work started from a
// window, such as the reindex of a folder.
int OpenWithProgressWindows(const std::function<int()>& work);

// The same, as the library's C entries found by name (kWindowLibraryEntry,
// kMonitorWindowEntry, kProgressWindowsEntry).
extern "C" __attribute__((visibility("default"))) int LookwiseRunSearchWindow(WindowRoleContext* ctx);
extern "C" __attribute__((visibility("default"))) int LookwiseRunMonitorWindow(MonitorWindowContext* ctx);
extern "C" __attribute__((visibility("default"))) int LookwiseRunWithProgressWindows(
    const std::function<int()>* work);
