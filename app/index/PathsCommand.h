// Editing the index paths and omit folders from the command line:
//
//   Lookwise56 /Paths                          lists both lists
//   Lookwise56 /Paths add FOLDER [--exclude]   adds an index path
//   Lookwise56 /Paths remove FOLDER            removes an index path
//   Lookwise56 /Paths omit NAME                adds an omit folder name
//   Lookwise56 /Paths unomit NAME              removes an omit folder name
//   Lookwise56 /Paths defaults                 puts back the default lists
//
// Changes go through the list editors, are saved in one transaction, reload
// the path rules and tell the other processes (PATHS-CHANGE, wParam 0).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "util/Status.h"

class CMap_Path;
class CPathMgr;
class MAdoDb;

// Saves both lists in one transaction, as the configuration screen does:
// an index path list without any entry is refused with the "At least one
// path must be included" box (a failure without further words). On a
// failed statement nothing is kept and the status holds the statements.
// The value tells whether anything changed; then `mgr` (may be null) is
// reloaded.
util::StatusOr<bool> SavePathLists(MAdoDb& db, CMap_Path& paths, CMap_Path& omits, CPathMgr* mgr);

// A folder as the index paths hold it: absolute (relative to the current
// folder), "." and ".." resolved by name, ending in "/". Letter case,
// blanks and symbolic links are kept as given.
std::string NormaliseIndexPath(const std::string& folder);

// Runs the command given by the pieces after "Paths"; lists go to `out`,
// errors to stderr or message boxes. The exit code: 0 done, 1 failed or
// refused, 2 bad arguments. `programFolder` is excluded by the defaults.
int RunPathsCommand(MAdoDb& db, CPathMgr& mgr, const std::vector<std::string>& args,
                    const std::string& programFolder, std::ostream& out);

// The usage lines of the command.
std::string PathsCommandUsage();
