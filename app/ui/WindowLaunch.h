// The search screen's roles in a desktop window, seen from start-up: whether
// a start gets windows or the terminal forms, and the call that opens the
// search window. The windows themselves live in a library of their own
// (Lookwise56-window.so beside the program), loaded only when a window
// opens, so that searches on the terminal never load the window toolkit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/SearchScreenRole.h"
#include "util/Status.h"

namespace platform {
class RegistryStore;
}

// "--gui" forces windows, "--terminal" the terminal forms; otherwise the
// interactive roles open windows when the session has a display.
enum class eDisplayChoice { kAuto, kWindow, kTerminal };

// Takes "--gui" and "--terminal" (any letter case, one or two dashes) out of
// `args`; the last one given counts.
eDisplayChoice TakeDisplayChoice(std::vector<std::string>& args);

// Whether an interactive role opens windows: forced by the choice, else
// when WAYLAND_DISPLAY or DISPLAY is set and not empty.
bool WantWindows(eDisplayChoice choice);

// The options of the program that the settings page shows and changes.
struct WindowOptionValues {
  int optMaxRows = 5000;
  bool srchCache = true;
  bool optSimp = true;
  bool srchBeepOnRes = true;
  bool showSearchDiag = false;
  bool resAutoWidth = true;
  bool resDetails = true;
  bool autoIndex = false;
};

struct WindowRoleContext {
  AppServices app;       // the database, the log, the settings ("SrchPgDomSel", DBPath)
  SearchRoleRequest search;
  // Where the window keeps its size, column widths and search history.
  platform::RegistryStore* store = nullptr;
  WindowOptionValues options;
  // Writes the options page's values; the status says why that failed.
  std::function<util::Status(const WindowOptionValues&)> saveOptions;
  // Switches auto-indexing on or off (autostart entry, monitor).
  std::function<util::Status(bool on)> setAutoIndex;
  // The index is new: the paths page is offered at once.
  bool newIndex = false;
};

// The window library's file, in the program's folder, and the C entries it
// exports: int LookwiseRunSearchWindow(WindowRoleContext*),
// int LookwiseRunMonitorWindow(MonitorWindowContext*) and
// int LookwiseRunWithProgressWindows(const std::function<int()>*).
constexpr const char* kWindowLibraryFile = "Lookwise56-window.so";
constexpr const char* kWindowLibraryEntry = "LookwiseRunSearchWindow";
constexpr const char* kMonitorWindowEntry = "LookwiseRunMonitorWindow";
constexpr const char* kProgressWindowsEntry = "LookwiseRunWithProgressWindows";

struct MonitorWindowContext;  // ui/window/MonitorRole.h

// Loads the window library and runs the search window until it closes; the
// exit code of the role (0 when the window was closed, 1 with a message on
// standard error when the library cannot be loaded).
int RunSearchWindow(WindowRoleContext& ctx);

// Loads the window library and runs the auto-index monitor with its window
// until the monitor stops; the monitor's exit code (1 with a message when
// the library cannot be loaded).
int RunMonitorWindow(MonitorWindowContext& ctx);

// Loads the window library and runs `work` on a thread of its own while
// this thread shows what it reports (message boxes, progress windows) as
// windows; the exit code of `work` (1 with a message when the library
// cannot be loaded, and `work` does not run).
int RunWithProgressWindows(const std::function<int()>& work);

// The key of the window's own settings (size, column widths, history).
constexpr const char* kWindowSettingsKey = "SOFTWARE\\Quenwick\\Lookwise5.6\\Search Window";
