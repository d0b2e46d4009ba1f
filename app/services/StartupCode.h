// Which role a start of the program runs, as every layer of the program
// names it: the start-up codes and the classified command line. Start-up
// fills it in (startup/StartupCommand.h); the roles below read it.
#pragma once

#include <string>

// Start-up codes. They are printed in messages, so the numbers are fixed.
enum StartupCode : int {
  kArgExitNow = 0,
  kArgTestErrReport = 1,
  kArgPatchComplete = 2,
  kArgEnableAutoIndex = 3,
  kArgEnableAutoUpdate = 4,
  kArgInstall = 5,
  kArgRegSqlCe = 6,
  kArgUninstall = 7,
  kArgFindDups = 8,
  kArgFileAnalyzer = 9,
  kArgFindTypes = 10,
  kArgAnalysis = 11,
  kArgReindex = 12,
  kArgReindexFast = 13,
  kArgSearch = 14,
  kArgInteractive = 15,
  kArgSearchFile = 16,
  kArgWhoIs = 17,
  kArgAutoIndex = 18,
  kArgDefaultOneInstance = 19,
  kArgCompact = 20,
  kArgAbout = 21,
  kArgPaths = 22,  // list or edit the index paths and omit folders
  kArgChecksum = 23,  // the checksum of a file, printed or verified
};

struct StartupCommand {
  int startupArg = kArgInteractive;
  std::string commandArg;  // folder, or search text for SearchFile
  std::string fileArg;     // the file of SearchFile
  bool exitAfterReindex = false;
  bool showHelp = false;   // no role: show the option table and end
  bool helpAsked = false;  // the help was asked for with "?" (not an error)
};
