// Choosing between windows and the terminal, and loading the window
// library when a window opens; see WindowLaunch.h.
#include "ui/WindowLaunch.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Folders.h"
#include "platform/SharedLibrary.h"
#include "util/DisplayText.h"
#include "util/ProgramNames.h"

eDisplayChoice TakeDisplayChoice(std::vector<std::string>& args) {
  eDisplayChoice choice = eDisplayChoice::kAuto;
  for (auto it = args.begin(); it != args.end();) {
    const std::string& a = *it;
    const char* name = a.c_str();
    if (a.rfind("--", 0) == 0)
      name += 2;
    else if (a.rfind("-", 0) == 0)
      name += 1;
    else {
      ++it;
      continue;
    }
    if (strcasecmp(name, "gui") == 0)
      choice = eDisplayChoice::kWindow;
    else if (strcasecmp(name, "terminal") == 0)
      choice = eDisplayChoice::kTerminal;
    else {
      ++it;
      continue;
    }
    it = args.erase(it);
  }
  return choice;
}

bool WantWindows(eDisplayChoice choice) {
  if (choice != eDisplayChoice::kAuto) return choice == eDisplayChoice::kWindow;
  for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* v = std::getenv(var);
    if (v && *v) return true;
  }
  return false;
}

namespace {

// The entry `name` of the window library, loaded once and never unloaded:
// the toolkit leaves exit handlers behind that run when the process ends.
// Null with a message on standard error naming `what` when it cannot be had.
void* WindowEntry(const char* name, const char* what) {
  const std::string exe = platform::ExecutablePath();
  const std::string file = exe.substr(0, exe.rfind('/') + 1) + kWindowLibraryFile;
  std::string error;
  static std::unique_ptr<platform::SharedLibrary> library;
  if (!library) {
    auto opened = platform::SharedLibrary::Open(file);
    error = opened.status().message();
    library = std::move(*opened);
  }
  void* entry = nullptr;
  if (library) {
    util::StatusOr<void*> found = library->Find(name);
    error = found.status().message();
    entry = *found;
  }
  if (!entry)
    std::fprintf(stderr, "%s: %s cannot be opened: %s; \"--terminal\" %s\n", kExeName, what,
                 DisplayText(error).c_str(),
                 std::string(name) == kWindowLibraryEntry ? "opens the search prompt" : "runs it on the terminal");
  return entry;
}

}  // namespace

int RunSearchWindow(WindowRoleContext& ctx) {
  auto entry = reinterpret_cast<int (*)(WindowRoleContext*)>(WindowEntry(kWindowLibraryEntry, "the search window"));
  return entry ? entry(&ctx) : 1;
}

int RunMonitorWindow(MonitorWindowContext& ctx) {
  auto entry = reinterpret_cast<int (*)(MonitorWindowContext*)>(WindowEntry(kMonitorWindowEntry, "the monitor's window"));
  return entry ? entry(&ctx) : 1;
}

int RunWithProgressWindows(const std::function<int()>& work) {
  auto entry = reinterpret_cast<int (*)(const std::function<int()>*)>(WindowEntry(kProgressWindowsEntry, "the progress window"));
  return entry ? entry(&work) : 1;
}
