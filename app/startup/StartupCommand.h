// Which role a start of the program runs: the command line classified into
// one start-up code (`StartupArg`) with its folder, file and search-text
// arguments, and the help text shown when the command line names no role.
#pragma once

#include <string>

class MComLineArg;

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

// What Explorer passes for the computer object; it stands for no folder.
inline constexpr const char* kComputerObject = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

// Classifies the first two pieces of the command line; the first match in a
// fixed order decides. No pieces give the interactive search window.
StartupCommand ClassifyCommandLine(const MComLineArg& args);

// The text of the help box: the command line given, then the option table;
// prefixed with the invalid-arguments line unless help was asked for.
std::string BuildHelpText(const std::string& origComLine, bool helpAsked);
// The heading of the help box. A process with an active window names the
// box after the options; without one the box says the arguments were invalid.
std::string HelpHeading(bool helpAsked, bool hasActiveWindow);

// The option a code is started with ("Search", "ReindexFast", ...), or
// "Interactive" for the start without options.
const char* StartupArgName(int code);
