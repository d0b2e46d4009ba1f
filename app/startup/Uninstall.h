// Taking the program off this user's account: the other instances are asked
// to exit, auto-indexing is switched off, the folder verbs and the autostart
// entry go, the program's keys are deleted from the registry store (the
// maker's key too once nothing else is left in it) and the temporary folder
// goes to the trash. The index and the logs stay.
#pragma once

#include <string>

#include "platform/WaitHelper.h"

class CAppSettings;
class CLogMgr;
namespace platform {
class RegistryStore;
}

// What the uninstall borrows from the application object.
struct CUninstallApp {
  CLogMgr* log = nullptr;  // may be null
  platform::RegistryStore* registry = nullptr;
  CAppSettings* settings = nullptr;
  std::string programFile;  // the program the removed entries started
  int waitMs = kOtherInstancesExitWaitMs;       // how long the other instances get to exit
};

// Keys deleted with all their sub-keys, and the maker's key, deleted only
// when it holds neither values nor sub-keys afterwards.
inline constexpr const char* kUninstallKeys[] = {"SOFTWARE\\Quenwick\\Lookwise", "SOFTWARE\\Quenwick\\Lookwise5.6"};
inline constexpr const char* kMakerKey = "SOFTWARE\\Quenwick";
// The program's temporary folder, in the system temporary folder.
inline constexpr const char* kTempFolderName = "QuenwickTemp";

// Runs every step even when one fails; false when any failed (each failure
// is logged).
bool Uninstall(const CUninstallApp& app);
