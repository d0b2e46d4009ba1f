// The program's place on the user's desktop: the autostart entry that
// starts the auto-index monitor at logon, and the folder verbs that file
// managers offer on a folder (a search, a reindex or a tool on it). Each
// verb is a file-manager action and a KDE service menu entry; the autostart
// entry is an XDG autostart file. The same code adds and removes them.
#pragma once

#include <string>
#include <vector>

class CDbSysSettings;
class CLogMgr;

// One folder verb: the option it runs the program with, the caption the
// menu shows, the SysSetting switch that wants it, whether it is left out
// while auto-indexing is on (the monitor keeps the index current, so a
// reindex by hand is not offered then), whether it runs in a terminal
// window (the search prompt, until the desktop window exists), and whether
// its role exists in this program (a verb of a role still to come is not
// offered, and one left by an earlier version is removed).
struct CShellVerb {
  const char* verb;
  const char* caption;
  int settingId;
  bool onlyWithoutAutoIndex;
  bool inTerminal = false;
  bool available = true;
};

// The desktop's terminal program and the arguments that make it run a
// command: x-terminal-emulator (the system's choice) when installed, else
// the first of the usual terminals found on PATH. Empty `program` when none
// is installed.
struct CTerminalCommand {
  std::string program;
  std::vector<std::string> args;  // placed before the command
};
CTerminalCommand FindTerminal();

// The verbs, in the order they are handled.
const std::vector<CShellVerb>& ShellVerbs();

class CShellIntegration {
 public:
  // The name of the autostart entry, and the file name it is kept under.
  static constexpr const char* kAutoStartName = "Lookwise5.6-AutoIndex";

  // `log` may be null. `programFile` is the program the entries start.
  CShellIntegration(CLogMgr* log, std::string programFile);

  // Adds (with the caption) or removes one folder verb. A registry-like
  // failure is logged and gives false; a missing program is logged and
  // counts as success (nothing is added).
  bool _ShellIntFunc(bool install, const std::string& caption, const std::string& verb);
  // The same for a verb whose command runs in a terminal window: without a
  // terminal program the verb is not added (logged; counts as success).
  bool _ShellIntFunc(bool install, const CShellVerb& verb);

  // Every verb in turn: added when `install` is set and its switch in
  // `settings` (null: all off) is on, and auto-indexing allows it; removed
  // otherwise. Stops at the first verb that fails. Then, with
  // `updateAutoStart`, the autostart entry follows `autoIndex`. False when a
  // verb failed.
  bool ShellIntFunc_All(bool install, const CDbSysSettings* settings, bool autoIndex, bool updateAutoStart = true);

  // Auto-indexing on: starts the monitor ("/AutoIndex"; one that finds
  // another holding the indexing lock ends at once) and writes the autostart
  // entry. Off: deletes the entry and posts "5.6LOOKWISE-REINDEX" with
  // wParam 0, which ends a running monitor. False when the entry could not
  // be written or deleted.
  bool UpdateAutoStart(bool autoIndex);

  // Where the entries live.
  static std::string AutoStartFile();
  static std::string ActionFile(const std::string& verb);
  static std::string ServiceMenuFile(const std::string& verb);

  // The texts of the files.
  std::string AutoStartText() const;
  // `terminal` (may be null): the verb's command runs in that terminal.
  std::string ActionText(const std::string& caption, const std::string& verb,
                         const CTerminalCommand* terminal = nullptr) const;
  std::string ServiceMenuText(const std::string& caption, const std::string& verb,
                              const CTerminalCommand* terminal = nullptr) const;

  // The program the entries start: the running program when it is
  // Lookwise56, else "Lookwise56" in the current folder when it is there,
  // else in `dbPath`.
  static std::string ProgramFile(const std::string& dbPath);

 private:
  std::string ExecLine(const std::string& option, bool withFolder, const CTerminalCommand* terminal = nullptr) const;
  bool WriteVerb(const std::string& caption, const std::string& verb, const CTerminalCommand* terminal);
  bool RemoveVerb(const std::string& verb);
  void DoLog(const std::string& text);

  CLogMgr* log_;
  std::string program_;
};
