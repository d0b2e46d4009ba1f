// The search screen's roles in a desktop window: whether a start gets
// windows or the terminal forms, and the entry point that opens the search
// window. Nothing here names Qt, so start-up includes it without the
// toolkit's headers.
#pragma once

#include <functional>
#include <string>

#include "ui/SearchScreenRole.h"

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
  // Writes the options page's values; false with `error` when that failed.
  std::function<bool(const WindowOptionValues&, std::string& error)> saveOptions;
  // Switches auto-indexing on or off (autostart entry, monitor).
  std::function<bool(bool on, std::string& error)> setAutoIndex;
  // The index is new: the paths page is offered at once.
  bool newIndex = false;
};

// Opens the search window and runs it until it closes; the exit code of
// the role (0 when the window was closed).
int RunSearchWindow(WindowRoleContext& ctx);

// The key of the window's own settings (size, column widths, history).
constexpr const char* kWindowSettingsKey = "SOFTWARE\\Quenwick\\Lookwise5.6\\Search Window";
