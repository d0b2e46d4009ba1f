// Taking the program off this user's account: the other instances are asked
// to exit, auto-indexing is switched off, the folder verbs and the autostart
// entry go, the program's keys are deleted from the registry store (the
// maker's key too once nothing else is left in it) and the temporary folder
// goes to the trash. The index and the logs stay.
#pragma once

#include <string>

#include "services/AppServices.h"

// Keys deleted with all their sub-keys, and the maker's key, deleted only
// when it holds neither values nor sub-keys afterwards.
inline constexpr const char* kUninstallKeys[] = {"SOFTWARE\\Quenwick\\Lookwise", "SOFTWARE\\Quenwick\\Lookwise5.6"};
inline constexpr const char* kMakerKey = "SOFTWARE\\Quenwick";
// The program's temporary folder, in the system temporary folder.
inline constexpr const char* kTempFolderName = "QuenwickTemp";

// Runs every step even when one fails; false when any failed (each failure
// is logged). Uses the log (may be null), the registry store, the settings
// and the program file (the program the removed entries started) of `app`;
// the other instances get `waitMs` to exit.
bool Uninstall(const AppServices& app, int waitMs);
