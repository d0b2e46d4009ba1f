// The search window's roles on the terminal (Search, the start without
// options, SearchFile, DefaultOneInstance as the first instance, About):
// a search given on the command line runs once and prints its result in
// the format asked for; otherwise the interactive prompt opens.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "services/AppServices.h"
#include "ui/SearchScreen.h"
#include "ui/SearchScreenOptions.h"

class MAdoDb;

// What a search role is asked to do. What it borrows from the application:
// the database, the log and, of the settings (when there are any),
// "SrchPgDomSel" (the group the prompt starts with, -1 for all types; the
// group chosen at the prompt is written back) and DBPath (the folder of the
// prompt's history).
struct SearchRoleRequest {
  SearchSettings settings;
  int startupArg = 15;        // the role's start-up code
  SearchOptions options;
  // The update rule: called with false when the prompt starts and with true
  // for "/update"; returns what to print ("" for nothing).
  std::function<std::string(bool manual)> checkForUpdate;
};

// Exit codes: 0 the search completed (with or without rows) or the prompt
// ended; 1 the search failed; 2 an option could not be used.
int RunSearchRole(AppServices& app, SearchRoleRequest& ctx, std::ostream& out, std::ostream& err);

// One search with the options given; its result goes to `out` (and, for
// tsv and json, the status line to `err`).
int RunOneSearch(CSearchScreen& screen, const SearchOptions& options, bool outIsTerminal, std::ostream& out,
                 std::ostream& err);

// The About box: program, version and the index in use.
std::string AboutText(MAdoDb& db);

// The file of the prompt's history in the program folder.
constexpr const char* kPromptHistoryFile = "SearchHistory";
