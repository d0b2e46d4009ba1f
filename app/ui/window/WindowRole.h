// The windowed search role on Qt: the entry of the window library that
// start-up loads (ui/WindowLaunch.h) when a window opens.
#pragma once

#include "ui/WindowLaunch.h"

// Opens the search window and runs it until it closes; the exit code of
// the role (0 when the window was closed).
int OpenSearchWindow(WindowRoleContext& ctx);

// The same, as the library's C entry found by name (kWindowLibraryEntry).
extern "C" __attribute__((visibility("default"))) int LookwiseRunSearchWindow(WindowRoleContext* ctx);
