// Which role a start of the program runs: the command line classified into
// one start-up code (`StartupArg`) with its folder, file and search-text
// arguments, and the help text shown when the command line names no role.
#pragma once

#include <string>

#include "services/StartupCode.h"

class MComLineArg;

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
