// The roles that set up and repair the index database: the first-time
// install (interactively, or for an empty server database), the second patch
// pass after the program was updated ("PatchComplete"), the check that the
// embedded engine works ("RegSqlCe"), and start-up's question for an empty
// server database. What belongs to other parts of the program (opening the
// database, the configuration window, the folder verbs, the autostart entry)
// comes in as steps; a step left empty is logged as not available and
// skipped. The database, log, settings, registry store, path rules and locks
// are the application's (AppServices).
#pragma once

#include <functional>
#include <string>

#include "database/InstallSchema.h"
#include "util/Status.h"

// The steps of the install that other parts of the program carry out.
struct CInstallSteps {
  std::string connString;  // the connection string in use (embedded or server)

  // Opens the database (nothing when it is open), with the connection error
  // box when `showErrors`.
  std::function<bool(bool showErrors)> openDatabase;
  // The configuration window, in its set-up mode (auto-indexing switched
  // on) or as the user opens it; true when the user set the paths there.
  std::function<bool(bool setupMode)> showConfig;
  // The folder verbs as the settings want them; the autostart entry stays.
  std::function<void()> installShellVerbs;
  // The autostart entry follows "AutoIndex".
  std::function<void()> updateAutoStart;
  // Switches "AutoIndex" on in the registry.
  std::function<void()> switchAutoIndexOn;
  // Starts the program again without arguments (the interactive role).
  std::function<void()> startSuccessor;
};

// Registry key and value of the set-up's "set the index paths by hand".
inline constexpr const char* kInstallKey = "Software\\Quenwick\\Lookwise\\Install";
inline constexpr const char* kManInitPaths = "ManInitPaths";

// The first-time install: schema steps, patches, default paths, a full
// index, the post-install step and the records. `setupForm`: the install of
// an empty server database (the configuration window in its set-up mode).
// True when the index was built.
bool RunInstall(AppServices& app, CInstallSteps& steps, bool setupForm);

// The words users searched for, kept only while the index knows them, each
// with its current WordID.
void RebuildWordUsage(MAdoDb& db);

// Stores the default index paths and omit folders that the lists do not
// hold yet; the stored entries stay. Not ok when a statement failed.
[[nodiscard]] util::Status StoreMissingDefaultPaths(MAdoDb& db, const std::string& programFolder);

// "PatchComplete": the post-install step and the statistics texts with a
// progress window, the autostart entry, then the program starts again.
bool RunPatchComplete(AppServices& app, CInstallSteps& steps);

// "RegSqlCe": the database opens, and the embedded engine can compact it;
// otherwise the error box. True when both hold.
bool RunRegSqlCe(AppServices& app, CInstallSteps& steps);

// Start-up's look at a server database on the interactive start: one whose
// SysSetting 14 is not above 0 is empty, and the user is asked whether to
// initialise and index it now. Yes runs the install in its set-up form and
// starts the program again (`*endProcess` set); No runs the post-install
// step so that the question is not asked again.
void CheckEmptyServerDatabase(AppServices& app, CInstallSteps& steps, bool* endProcess);
