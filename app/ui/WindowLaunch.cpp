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

int RunSearchWindow(WindowRoleContext& ctx) {
  const std::string exe = platform::ExecutablePath();
  const std::string file = exe.substr(0, exe.rfind('/') + 1) + kWindowLibraryFile;
  std::string error;
  std::unique_ptr<platform::SharedLibrary> library = platform::SharedLibrary::Open(file, &error);
  using Entry = int (*)(WindowRoleContext*);
  auto entry = library ? reinterpret_cast<Entry>(library->Find(kWindowLibraryEntry, &error)) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "%s: the search window cannot be opened: %s; \"--terminal\" opens the search prompt\n",
                 kExeName, DisplayText(error).c_str());
    return 1;
  }
  // The library is never unloaded: the toolkit leaves exit handlers behind
  // that run when the process ends.
  (void)library.release();
  return entry(&ctx);
}
