// When the main program starts the updater: at the start of the search
// screen once a week while automatic updates are on, and whenever the user
// asks to check. Before it starts Patchrunner it puts in place a newer
// Patchrunner that an installer left in PendingUpdates/, writing what it
// did to the update log. The updater runs detached: its own session, no
// terminal shared, not waited for.
#pragma once

#include <ctime>
#include <string>

class CAppSettings;
class CLogMgr;
namespace platform {
class RegistryStore;
}

struct UpdateLaunchContext {
  CAppSettings* settings = nullptr;
  platform::RegistryStore* store = nullptr;
  CLogMgr* log = nullptr;
  std::string programFolder;  // the folder of Lookwise56 and Patchrunner, ending in "/"
  std::string updateLogFile;  // Logs/Update.log in the data folder
};

enum class eUpdateLaunch {
  kNotDue,       // automatic updates off, or the last check is recent
  kStarted,      // Patchrunner was started
  kStartFailed,  // it could not be started (the log says why)
};

// The update rule; `manual` for the user's own check, `now` the time it
// counts days from.
eUpdateLaunch CheckForUpdate(UpdateLaunchContext& ctx, bool manual, std::time_t now);

// The folder of the running program, ending in "/".
std::string ProgramFolder();
