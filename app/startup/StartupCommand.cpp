// Classifying the command line into a start-up code, and the help text.
#include "startup/StartupCommand.h"

#include <iterator>

#include "cmdline/ComLineArg.h"
#include "util/ProgramNames.h"
#include "util/Format.h"

namespace {

std::string TrimRight(std::string text) {
  size_t end = text.find_last_not_of(" \t");
  // Only blanks and tabs are cut. A text made only of blanks becomes empty, because npos turns
  // into erase(0).
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string TrimLeft(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : text.substr(start);
}

// One piece as the classifier sees it: the computer object made empty,
// anything else as given. Trailing blanks are ignored where a piece is
// compared with an option, never cut from a value: a folder's name may end
// in a blank.
std::string ArgumentAt(const MComLineArg& args, int index) {
  std::string piece;
  args.Get(index, piece);
  const std::string trimmed = TrimRight(piece);
  // The comparison uses the trimmed copy, both bare and with its option prefix stripped. The
  // returned piece keeps its trailing blanks, and a match empties it so it reads as no folder.
  if (trimmed == kComputerObject || MComLineArg::StripOptionPrefix(trimmed) == kComputerObject) piece.clear();
  return piece;
}

// Holds the first two pieces and the command being built. Run returns at the first test that
// matches, so the order of the tests decides between overlapping forms.
struct Classifier {
  std::string arg0, arg1;
  StartupCommand cmd;

  bool First(const char* option, int code) {
    if (!MComLineArg::IsOption(TrimRight(arg0), option)) return false;
    cmd.startupArg = code;
    return true;
  }
  bool Second(const char* option, int code) {
    if (!MComLineArg::IsOption(TrimRight(arg1), option)) return false;
    cmd.startupArg = code;
    return true;
  }
  // The option in either place; the other argument goes to `other`.
  bool Either(const char* option, int code, std::string& other) {
    if (First(option, code)) {
      other = arg1;
      return true;
    }
    if (Second(option, code)) {
      other = arg0;
      return true;
    }
    return false;
  }
  // "1" after a reindex option means all index paths.
  void ReindexFolderFromSecond() { cmd.commandArg = TrimRight(arg1) == "1" ? std::string() : arg1; }

  void Run() {
    static const struct {
      const char* option;
      int code;
    } kFirstOnly[] = {
        {"RegSqlCe", kArgRegSqlCe},           {"Install", kArgInstall},
        {"ExitNow", kArgExitNow},             {"TestErrReport", kArgTestErrReport},
        {"PatchComplete", kArgPatchComplete}, {"EnableAutoIndex", kArgEnableAutoIndex},
        {"EnableAutoUpdate", kArgEnableAutoUpdate}, {"Uninstall", kArgUninstall},
    };
    // These options count only as the first piece; whatever follows them is not read.
    for (const auto& o : kFirstOnly)
      if (First(o.option, o.code)) return;

    // A bare folder next to the option, in either place, becomes commandArg; the computer object
    // has already been emptied, so it gives no folder.
    if (Either("FindDups", kArgFindDups, cmd.commandArg)) return;
    if (Either("FileAnalyzer", kArgFileAnalyzer, cmd.commandArg)) return;
    if (First("WhoIs", kArgWhoIs)) {
      cmd.commandArg = arg1;
      return;
    }
    if (Either("FindTypes", kArgFindTypes, cmd.commandArg)) return;
    if (First("Analysis", kArgAnalysis)) {
      cmd.commandArg = arg1;
      return;
    }
    // In first place the folder comes from the second piece, where "1" stands for all index paths.
    // In second place the first piece is the folder as given.
    if (First("Reindex", kArgReindex)) {
      ReindexFolderFromSecond();
      cmd.exitAfterReindex = true;
      return;
    }
    if (Second("Reindex", kArgReindex)) {
      cmd.commandArg = arg0;
      cmd.exitAfterReindex = true;
      return;
    }
    // "Reindex" is tested in both places before either "ReindexFast" test runs.
    if (First("ReindexFast", kArgReindexFast)) {
      ReindexFolderFromSecond();
      cmd.exitAfterReindex = true;
      return;
    }
    if (Second("ReindexFast", kArgReindexFast)) {
      cmd.commandArg = arg0;
      return;
    }
    if (First("DefaultOneInstance", kArgDefaultOneInstance)) return;
    if (Either("Search", kArgSearch, cmd.commandArg)) return;
    if (Either("SearchFile", kArgSearchFile, cmd.fileArg)) {
      // The file piece may carry search text after the first "::". For example, "notes.txt::draft"
      // gives fileArg "notes.txt" and commandArg "draft"; without "::", commandArg stays empty.
      size_t sep = cmd.fileArg.find("::");
      if (sep != std::string::npos) {
        cmd.commandArg = cmd.fileArg.substr(sep + 2);
        cmd.fileArg.erase(sep);
      }
      return;
    }
    if (First("AutoIndex", kArgAutoIndex)) return;
    if (First("Compact", kArgCompact)) return;
    if (First("About", kArgAbout)) return;
    if (First("Paths", kArgPaths)) {
      cmd.commandArg = arg1;
      return;
    }
    if (First("Checksum", kArgChecksum)) {
      cmd.commandArg = arg1;
      return;
    }

    // Nothing matched, so help is shown. It counts as asked for only when the first piece is the
    // "?" option, which makes BuildHelpText leave out the invalid-arguments line.
    cmd.showHelp = true;
    cmd.helpAsked = MComLineArg::IsOption(TrimRight(arg0), "?");
  }
};

}  // namespace

StartupCommand ClassifyCommandLine(const MComLineArg& args) {
  Classifier c;
  // With no pieces, the default command comes back untouched.
  if (args.Count() < 1) return c.cmd;
  // Both pieces pass through ArgumentAt, so a computer-object piece arrives here as empty text.
  c.arg0 = ArgumentAt(args, 0);
  c.arg1 = ArgumentAt(args, 1);
  c.Run();
  return c.cmd;
}

std::string BuildHelpText(const std::string& origComLine, bool helpAsked) {
  static const struct {
    const char* option;  // "" for the start without options
    const char* argument;
    const char* description;
  } kRows[] = {
      {"", "", "Normal (Interactive) execution"},
      {"Analysis", "", "Analysis tool"},
      {"AutoIndex", "", "Enable VozuDidediv (and if Start if Stopped)"},
      {"Checksum", " <File>", "Checksum of a file (Optional: --algorithm, --format, --verify)"},
      {"Compact", "", "Optimize and Compact Database"},
      {"ExitNow", "", "Exit VozuDidediv and Search screens"},
      {"FileAnalyzer", " /<Folder>", "File Analysis tool (Optional: /<Folder>)"},
      {"FindDups", " /<Folder>", "File Duplicates tool (Optional: /<Folder>)"},
      {"FindTypes", " /<Folder>", "File Types tool (Optional: /<Folder>)"},
      {"Paths", " <Action>", "Index paths (Optional: add|remove <Folder>, omit|unomit <Name>, defaults)"},
      {"Reindex", " /<Folder>", "Reindex (Optional: /<Folder>)"},
      {"Search", " /<Folder>", "Search (Optional: /<Folder>)"},
      {"SearchFile", " /<File>", "Search for specified File"},
      {"WhoIs", "", "Whois tool"},
  };
  // The argument column is as wide as the header's, so every "|" lines up.
  static const char kHeader[] =
      "--------------- Argument ---------------- | ------------------- Description ------------------- ";
  // This is the offset of " |" in kHeader; "%-*s" left-justifies each argument and pads it to that
  // width.
  const int argumentWidth = static_cast<int>(std::string(kHeader).find(" |"));

  std::string comLine;
  // Each newline is replaced by " \", so the command is shown on one line: "a\nb" shows as "a \b".
  // Leading blanks are then trimmed.
  for (char c : origComLine) {
    if (c == '\n')
      comLine += " \\";
    else
      comLine += c;
  }
  std::string text = "\r\n  " + TrimLeft(comLine) + "\n\n\n" + kHeader + "\n";
  for (const auto& row : kRows) {
    std::string argument = kExeName;
    // The start without options shows only kExeName. Every other row adds " /Option" and its
    // argument hint, e.g. " /Reindex /<Folder>".
    if (*row.option) argument += StrFormat(" /%s%s", row.option, row.argument);
    StrAppendFormat(text, "%-*s |  %s\n", argumentWidth, argument.c_str(), row.description);
  }
  if (!helpAsked) text = "\nYou have specified invalid command line arguments(s):\n" + text;
  return text;
}

std::string HelpHeading(bool helpAsked, bool hasActiveWindow) {
  // Without an active window, helpAsked plays no part in the heading.
  if (!hasActiveWindow) return "Invalid Command Line Arguments";
  return helpAsked ? "Command Line Options" : "Invalid Options";
}

const char* StartupArgName(int code) {
  static const char* const kNames[] = {
      "ExitNow",   "TestErrReport", "PatchComplete", "EnableAutoIndex", "EnableAutoUpdate",
      "Install",   "RegSqlCe",      "Uninstall",     "FindDups",        "FileAnalyzer",
      "FindTypes", "Analysis",      "Reindex",       "ReindexFast",     "Search",
      "Interactive", "SearchFile",  "WhoIs",         "AutoIndex",       "DefaultOneInstance",
      "Compact",   "About",         "Paths",         "Checksum",
  };
  // The code indexes kNames directly: 12 gives "Reindex", while -1 or anything from 24 up gives
  // "Unknown".
  if (code < 0 || code >= static_cast<int>(std::size(kNames))) return "Unknown";
  return kNames[code];
}
