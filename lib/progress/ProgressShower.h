// The window form of the progress window. Start-up of a windowed role
// installs a factory here, the way it installs the window form of the
// message boxes; every progress window opened afterwards is drawn by the
// window the factory makes instead of the terminal line. The library never
// sees the toolkit: it hands over what is shown (ProgressView) and takes
// the user's Cancel back through a function.
//
// The factory and the window's Draw run on the progress window's own
// thread. The cancel function may be called from any thread; once the
// window object is destroyed it does nothing, so a late click is harmless.
#pragma once

#include <functional>
#include <memory>

#include "progress/ProgressView.h"

class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;  // the window goes away
  // What the window shows now; called after every change.
  virtual void Draw(const ProgressView& view) = 0;
};

// Presses the window's Cancel (the worker sees it at its next check).
using ProgressCancelFn = std::function<void()>;
using ProgressWindowFactory = std::function<std::unique_ptr<IProgressWindow>(ProgressCancelFn cancel)>;

// Installs the window form; an empty factory goes back to the terminal
// line. Windows already open keep their form.
void SetProgressWindowFactory(ProgressWindowFactory factory);
// The factory installed now (empty when none is).
ProgressWindowFactory InstalledProgressWindowFactory();
