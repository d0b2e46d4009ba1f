// Folder verbs and the autostart entry.
#include "startup/ShellIntegration.h"

#include "db/Schema.h"
#include "db/SysSettings.h"
#include "log/LogMgr.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "startup/ShellIntegrationFiles.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

// The name every entry of one verb is kept under, as the registry key was
// named: "lookwise" + "5.6" + verb.
std::string VerbKey(const std::string& verb) { return "lookwise5.6" + verb; }

// Action ids of a desktop file may hold letters, digits and "-" only.
std::string VerbActionId(const std::string& verb) { return "Lookwise56" + verb; }

// Mode of the action files and of the autostart file: readable by all, writable by the owner only.
constexpr unsigned kPlainFileMode = 0644;
// KDE reads service menus below the user's data folder only when they are
// executable.
constexpr unsigned kServiceMenuMode = 0755;

}  // namespace

// Built once, on the first call, and returned by reference, so every caller walks the same vector
// in this order.
const std::vector<CShellVerb>& ShellVerbs() {
  static const std::vector<CShellVerb> verbs = {
      // The search prompt needs a terminal to type in.
      {"Search", "Lookwise 5.6", schema::kSetVerbSearch, false, true},
      {"Reindex", "Lookwise 5.6 Reindex", schema::kSetVerbReindex, true},
      {"ReindexFast", "Lookwise 5.6 Reindex Fast", schema::kSetVerbReindexFast, true},
      {"FindDups", "Lookwise 5.6 File Duplicates", schema::kSetVerbFindDups, false},
      // The file types window is not part of this program yet.
      {"FindTypes", "Lookwise 5.6 Find Files Types", schema::kSetVerbFindTypes, false, false, false},
  };
  return verbs;
}

// Terminals are tried in the listed order and the first one found on the system wins; when none is
// found, the returned command has an empty program, which _ShellIntFunc checks.
CTerminalCommand FindTerminal() {
  // Each terminal with the arguments after which the command and its
  // arguments follow as separate words.
  static const struct {
    const char* name;
    std::vector<std::string> args;
  } kTerminals[] = {
      {"x-terminal-emulator", {"-e"}}, {"gnome-terminal", {"--"}}, {"konsole", {"-e"}},
      {"xfce4-terminal", {"-x"}},      {"mate-terminal", {"-x"}},  {"qterminal", {"-e"}},
      {"alacritty", {"-e"}},           {"kitty", {}},              {"foot", {}},
      {"xterm", {"-e"}},
  };
  // kitty and foot take the command straight after their own name, so their argument list is
  // empty.
  for (const auto& t : kTerminals) {
    std::string program = platform::FindProgram(t.name);
    if (!program.empty()) return CTerminalCommand{program, t.args};
  }
  return {};
}

CShellIntegration::CShellIntegration(CLogMgr* log, std::string programFile)
    : log_(log), program_(std::move(programFile)) {}

std::string CShellIntegration::AutoStartFile() {
  return shellint::AutostartFolder() + kAutoStartName + ".desktop";
}

// For example, the verb "Reindex" gives "lookwise5.6Reindex.desktop" in the actions folder; the
// service menu file has the same name in its own folder.
std::string CShellIntegration::ActionFile(const std::string& verb) {
  return shellint::ActionsFolder() + VerbKey(verb) + ".desktop";
}

std::string CShellIntegration::ServiceMenuFile(const std::string& verb) {
  return shellint::ServiceMenusFolder() + VerbKey(verb) + ".desktop";
}

// Uses the running executable when its file name is kExeName, then a copy in the current folder,
// and last dbPath with kExeName appended, with no separator inserted between them.
std::string CShellIntegration::ProgramFile(const std::string& dbPath) {
  std::string self = platform::ExecutablePath();
  std::string name = self;
  CFileHelper::RemovePath(name);
  if (name == kExeName) return self;
  std::string current = platform::CurrentFolder() + kExeName;
  if (CFileHelper::DoesFileExist(current)) return current;
  return dbPath + kExeName;
}

// The program, its option and, for a verb, the folder the file manager
// passes ("%f": the local path of the one folder chosen).
std::string CShellIntegration::ExecLine(const std::string& option, bool withFolder,
                                         const CTerminalCommand* terminal) const {
  std::string line;
  // Each terminal word is quoted on its own, so for example gnome-terminal gives "<terminal> --
  // <program> /Reindex %f"; the whole line is then escaped once as a desktop-file string value.
  if (terminal) {
    line = shellint::ExecArg(terminal->program) + " ";
    for (const std::string& a : terminal->args) line += shellint::ExecArg(a) + " ";
  }
  line += shellint::ExecArg(program_) + " /" + option;
  if (withFolder) line += " %f";
  return shellint::StringValue(line);
}

// The autostart entry runs /AutoIndex with no folder and no terminal, and is hidden from menus.
std::string CShellIntegration::AutoStartText() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + std::string(kAutoStartName) + "\n"
         "Exec=" + ExecLine("AutoIndex", false) + "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// SelectionCount==1 limits the action to a single chosen folder, which matches the one "%f" in its
// command.
std::string CShellIntegration::ActionText(const std::string& caption, const std::string& verb,
                                          const CTerminalCommand* terminal) const {
  const std::string name = shellint::StringValue(caption);
  return "[Desktop Entry]\n"
         "Type=Action\n"
         "Name=" + name + "\n"
         "Tooltip=" + name + "\n"
         "Profiles=folder;\n"
         "\n"
         "[X-Action-Profile folder]\n"
         "Name=" + name + "\n"
         "MimeTypes=inode/directory;\n"
         "SelectionCount==1\n"
         "Exec=" + ExecLine(verb, true, terminal) + "\n";
}

std::string CShellIntegration::ServiceMenuText(const std::string& caption, const std::string& verb,
                                               const CTerminalCommand* terminal) const {
  // The action id is built from VerbActionId rather than VerbKey, because VerbKey's "5.6" holds a
  // dot, which action ids may not contain.
  const std::string action = VerbActionId(verb);
  return "[Desktop Entry]\n"
         "Type=Service\n"
         "MimeType=inode/directory;\n"
         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
         "X-KDE-MaxNumberOfUrls=1\n"
         "Actions=" + action + ";\n"
         "\n"
         "[Desktop Action " + action + "]\n"
         "Name=" + shellint::StringValue(caption) + "\n"
         "Exec=" + ExecLine(verb, true, terminal) + "\n";
}

// Without a log, the messages are dropped.
void CShellIntegration::DoLog(const std::string& text) {
  if (log_) log_->AlwaysLog(text);
}

// The file-manager action takes the place of the verb's key with its
// caption (failures 1 to 3), the KDE service menu that of its command
// (failures 4, 6 and 7). The program is checked first, so a verb is never
// left half made.
bool CShellIntegration::_ShellIntFunc(bool install, const CShellVerb& verb) {
  // Only installing a verb that runs in a terminal looks for a terminal; every removal, and every
  // other verb, goes straight to the plain overload.
  if (!install || !verb.inTerminal) return _ShellIntFunc(install, verb.caption, verb.verb);
  CTerminalCommand terminal = FindTerminal();
  // With no terminal, any entries the verb already had are removed, and the result of that removal
  // is returned.
  if (terminal.program.empty()) {
    DoLog(std::string("CScrying2App::_ShellIntFunc() no terminal program found to run the ") + verb.verb +
         " verb in; it is not added");
    return RemoveVerb(verb.verb);
  }
  return WriteVerb(verb.caption, verb.verb, &terminal);
}

bool CShellIntegration::_ShellIntFunc(bool install, const std::string& caption, const std::string& verb) {
  if (!install) return RemoveVerb(verb);
  return WriteVerb(caption, verb, nullptr);
}

bool CShellIntegration::WriteVerb(const std::string& caption, const std::string& verb,
                                   const CTerminalCommand* terminal) {

  // A missing program is logged as failure 5 but returns true, so ShellIntFunc_All goes on to the
  // next verbs with nothing written for this one.
  if (!CFileHelper::DoesFileExist(program_)) {
    DoLog("CScrying2App::_ShellIntFunc() 5, file does not exist: " + program_);
    return true;
  }
  shellint::WriteResult action = shellint::WriteWholeFile(ActionFile(verb), ActionText(caption, verb, terminal), kPlainFileMode);
  switch (action.step) {
    case shellint::WriteStep::kDone: break;
    case shellint::WriteStep::kOpen: DoLog("CScrying2App::_ShellIntFunc() 1, " + action.status.message()); return false;
    case shellint::WriteStep::kWrite: DoLog("CScrying2App::_ShellIntFunc() 2, cannot SetValue"); return false;
    case shellint::WriteStep::kClose: DoLog("CScrying2App::_ShellIntFunc() 3, cannot CloseKey"); return false;
  }
  // The service menu is written only after the action file was written in full.
  shellint::WriteResult menu =
      shellint::WriteWholeFile(ServiceMenuFile(verb), ServiceMenuText(caption, verb, terminal), kServiceMenuMode);
  switch (menu.step) {
    case shellint::WriteStep::kDone: break;
    case shellint::WriteStep::kOpen: DoLog("CScrying2App::_ShellIntFunc() 4, " + menu.status.message()); return false;
    case shellint::WriteStep::kWrite: DoLog("CScrying2App::_ShellIntFunc() 6, Cannot SetValue"); return false;
    case shellint::WriteStep::kClose: DoLog("CScrying2App::_ShellIntFunc() 7, Cannot CloseKey"); return false;
  }
  return true;
}

bool CShellIntegration::RemoveVerb(const std::string& verb) {
  // The action file is removed first; removal stops at the first failure, which is logged with the
  // path of the file concerned.
  for (const std::string& file : {ActionFile(verb), ServiceMenuFile(verb)}) {
    if (util::Status removed = shellint::RemoveFile(file); !removed.ok()) {
      DoLog("CScrying2App::_ShellIntFunc() 1, " + removed.message() + " (" + file + ")");
      return false;
    }
  }
  return true;
}

bool CShellIntegration::ShellIntFunc_All(bool install, const CDbSysSettings* settings, bool autoIndex,
                                         bool updateAutoStart) {
  bool ok = true;
  for (const CShellVerb& v : ShellVerbs()) {
    // A verb is installed only if install is asked for, the verb is available, settings are given,
    // its setting is non-zero and it is not excluded while AutoIndex is on; every other verb is
    // removed, so with AutoIndex on, a verb marked onlyWithoutAutoIndex is taken away even when
    // its setting is 1.
    bool wanted = install && v.available && settings && settings->Get(v.settingId) != 0 &&
                  !(v.onlyWithoutAutoIndex && autoIndex);
    if (!_ShellIntFunc(wanted, v)) {
      // Verbs after the first failure are left untouched, but the autostart entry below is still
      // updated.
      ok = false;
      break;
    }
  }
  // The autostart result does not change the returned value.
  if (updateAutoStart) UpdateAutoStart(autoIndex);
  return ok;
}

bool CShellIntegration::UpdateAutoStart(bool autoIndex) {
  const std::string file = AutoStartFile();
  // Disabling deletes the entry and broadcasts kMsgReindex; a failed broadcast is only logged, and
  // the return value reflects the deletion alone.
  if (!autoIndex) {
    util::Status removed = shellint::RemoveFile(file);
    if (!removed.ok()) DoLog("CScrying2App::DoUpdateAutoStart() cannot delete " + file + ": " + removed.message());
    // A running monitor ends on this.
    if (!platform::BroadcastMessage(kMsgReindex, 0, 0))
      DoLog("CScrying2App::DoUpdateAutoStart() cannot post " + std::string(kMsgReindex));
    return removed.ok();
  }
  // The monitor is started at once, before the entry that starts it at login is written; a failed
  // start is only logged, and the result depends on the file write alone.
  if (!platform::StartProcess(program_, {"/AutoIndex"}))
    DoLog("CScrying2App::DoUpdateAutoStart() cannot start " + program_ + " /AutoIndex");
  if (shellint::WriteResult written = shellint::WriteWholeFile(file, AutoStartText(), kPlainFileMode);
      written.step != shellint::WriteStep::kDone) {
    DoLog("CScrying2App::DoUpdateAutoStart() cannot write " + file + ": " + written.status.message());
    return false;
  }
  return true;
}
