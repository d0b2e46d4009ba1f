// Folder verbs and the autostart entry.
#include "startup/ShellIntegration.h"

#include "db/Schema.h"
#include "db/SysSettings.h"
#include "log/LogMgr.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/Spawn.h"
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

constexpr unsigned kPlainFileMode = 0644;
// KDE reads service menus below the user's data folder only when they are
// executable.
constexpr unsigned kServiceMenuMode = 0755;

}  // namespace

const std::vector<CShellVerb>& ShellVerbs() {
  static const std::vector<CShellVerb> verbs = {
      {"Search", "Lookwise 5.6", schema::kSetVerbSearch, false},
      {"Reindex", "Lookwise 5.6 Reindex", schema::kSetVerbReindex, true},
      {"ReindexFast", "Lookwise 5.6 Reindex Fast", schema::kSetVerbReindexFast, true},
      {"FindDups", "Lookwise 5.6 File Duplicates", schema::kSetVerbFindDups, false},
      {"FindTypes", "Lookwise 5.6 Find Files Types", schema::kSetVerbFindTypes, false},
  };
  return verbs;
}

CShellIntegration::CShellIntegration(CLogMgr* log, std::string programFile)
    : log_(log), program_(std::move(programFile)) {}

std::string CShellIntegration::AutoStartFile() {
  return shellint::AutostartFolder() + kAutoStartName + ".desktop";
}

std::string CShellIntegration::ActionFile(const std::string& verb) {
  return shellint::ActionsFolder() + VerbKey(verb) + ".desktop";
}

std::string CShellIntegration::ServiceMenuFile(const std::string& verb) {
  return shellint::ServiceMenusFolder() + VerbKey(verb) + ".desktop";
}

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
std::string CShellIntegration::_ExecLine(const std::string& option, bool withFolder) const {
  std::string line = shellint::ExecArg(program_) + " /" + option;
  if (withFolder) line += " %f";
  return shellint::StringValue(line);
}

std::string CShellIntegration::AutoStartText() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + std::string(kAutoStartName) + "\n"
         "Exec=" + _ExecLine("AutoIndex", false) + "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string CShellIntegration::ActionText(const std::string& caption, const std::string& verb) const {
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
         "Exec=" + _ExecLine(verb, true) + "\n";
}

std::string CShellIntegration::ServiceMenuText(const std::string& caption, const std::string& verb) const {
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
         "Exec=" + _ExecLine(verb, true) + "\n";
}

void CShellIntegration::_Log(const std::string& text) {
  if (log_) log_->AlwaysLog(text);
}

// The file-manager action takes the place of the verb's key with its
// caption (failures 1 to 3), the KDE service menu that of its command
// (failures 4, 6 and 7). The program is checked first, so a verb is never
// left half made.
bool CShellIntegration::_ShellIntFunc(bool install, const std::string& caption, const std::string& verb) {
  if (!install) return _RemoveVerb(verb);

  if (!CFileHelper::DoesFileExist(program_)) {
    _Log("CScrying2App::_ShellIntFunc() 5, file does not exist: " + program_);
    return true;
  }
  std::string error;
  switch (shellint::WriteWholeFile(ActionFile(verb), ActionText(caption, verb), kPlainFileMode, &error)) {
    case shellint::WriteStep::kDone: break;
    case shellint::WriteStep::kOpen: _Log("CScrying2App::_ShellIntFunc() 1, " + error); return false;
    case shellint::WriteStep::kWrite: _Log("CScrying2App::_ShellIntFunc() 2, cannot SetValue"); return false;
    case shellint::WriteStep::kClose: _Log("CScrying2App::_ShellIntFunc() 3, cannot CloseKey"); return false;
  }
  switch (shellint::WriteWholeFile(ServiceMenuFile(verb), ServiceMenuText(caption, verb), kServiceMenuMode,
                                   &error)) {
    case shellint::WriteStep::kDone: break;
    case shellint::WriteStep::kOpen: _Log("CScrying2App::_ShellIntFunc() 4, " + error); return false;
    case shellint::WriteStep::kWrite: _Log("CScrying2App::_ShellIntFunc() 6, Cannot SetValue"); return false;
    case shellint::WriteStep::kClose: _Log("CScrying2App::_ShellIntFunc() 7, Cannot CloseKey"); return false;
  }
  return true;
}

bool CShellIntegration::_RemoveVerb(const std::string& verb) {
  std::string error;
  for (const std::string& file : {ActionFile(verb), ServiceMenuFile(verb)}) {
    if (!shellint::RemoveFile(file, &error)) {
      _Log("CScrying2App::_ShellIntFunc() 1, " + error + " (" + file + ")");
      return false;
    }
  }
  return true;
}

bool CShellIntegration::ShellIntFunc_All(bool install, const CDbSysSettings* settings, bool autoIndex,
                                         bool updateAutoStart) {
  bool ok = true;
  for (const CShellVerb& v : ShellVerbs()) {
    bool wanted = install && settings && settings->Get(v.settingId) != 0 && !(v.onlyWithoutAutoIndex && autoIndex);
    if (!_ShellIntFunc(wanted, v.caption, v.verb)) {
      ok = false;
      break;
    }
  }
  if (updateAutoStart) UpdateAutoStart(autoIndex);
  return ok;
}

bool CShellIntegration::UpdateAutoStart(bool autoIndex) {
  const std::string file = AutoStartFile();
  std::string error;
  if (!autoIndex) {
    bool removed = shellint::RemoveFile(file, &error);
    if (!removed) _Log("CScrying2App::_UpdateAutoStart() cannot delete " + file + ": " + error);
    // A running monitor ends on this.
    if (!platform::BroadcastMessage(kMsgReindex, 0, 0))
      _Log("CScrying2App::_UpdateAutoStart() cannot post " + std::string(kMsgReindex));
    return removed;
  }
  if (!platform::StartDetachedWithoutTerminal(program_, {"/AutoIndex"}))
    _Log("CScrying2App::_UpdateAutoStart() cannot start " + program_ + " /AutoIndex");
  if (shellint::WriteWholeFile(file, AutoStartText(), kPlainFileMode, &error) != shellint::WriteStep::kDone) {
    _Log("CScrying2App::_UpdateAutoStart() cannot write " + file + ": " + error);
    return false;
  }
  return true;
}
