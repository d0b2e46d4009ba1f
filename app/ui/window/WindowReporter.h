// The window form of what the library reports: its message boxes shown as
// Qt message boxes, from whatever thread asks (a worker's box waits on the
// window thread for the answer), with the same caption, heading and text;
// and its progress windows shown as Qt dialogs (ProgressWindow.h).
#pragma once

#include "platform/MessageBox.h"

// Shows one box on the window thread and returns the answer (IDOK, IDYES,
// ...). Called from another thread it waits for the window thread.
int ShowWindowMessageBox(const platform::MessageBoxRecord& box);

// While alive, the library's boxes and progress windows are shown as
// windows.
class CWindowReporter {
 public:
  CWindowReporter();
  ~CWindowReporter();
  CWindowReporter(const CWindowReporter&) = delete;
  CWindowReporter& operator=(const CWindowReporter&) = delete;
};
