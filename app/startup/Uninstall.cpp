// The uninstall step.
#include "startup/Uninstall.h"

#include "log/LogMgr.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Trash.h"
#include "platform/WaitHelper.h"
#include "services/AppSettings.h"
#include "startup/ShellIntegration.h"
#include "util/FileHelper.h"
#include "util/ProgramNames.h"

namespace {

void Log(const AppServices& app, const std::string& text) {
  // Nothing is logged when no log manager was given.
  if (app.log) app.log->AlwaysLog(text);
}

bool DeleteProgramKeys(const AppServices& app) {
  platform::RegistryStore& store = *app.registry;
  bool ok = true;
  // Each key is tried even after an earlier one fails; the result only records the failure.
  for (const char* key : kUninstallKeys) {
    if (util::Status deleted = store.DeleteKeyTree(key); !deleted.ok()) {
      Log(app, std::string("CScrying2App::DoUninstall() cannot delete ") + key + ": " + deleted.message());
      ok = false;
    }
  }
  // Other programs of the maker may keep their settings there.
  if (store.KeyExists(kMakerKey) && store.ValueNames(kMakerKey).empty() && store.SubKeyNames(kMakerKey).empty()) {
    if (util::Status deleted = store.DeleteKeyTree(kMakerKey); !deleted.ok()) {
      Log(app, std::string("CScrying2App::DoUninstall() cannot delete ") + kMakerKey + ": " + deleted.message());
      ok = false;
    }
  }
  return ok;
}

bool TrashTempFolder(const AppServices& app) {
  std::string folder = platform::TempFolder() + kTempFolderName;
  // A missing folder counts as success.
  if (!CFileHelper::DoesFolderExist(folder)) return true;
  util::Status moved = platform::MoveToTrash(folder);
  if (moved.ok()) return true;
  Log(app, "CScrying2App::DoUninstall() cannot move " + folder + " to the trash: " + moved.message());
  return false;
}

}  // namespace

bool Uninstall(const AppServices& app, int waitMs) {
  Log(app, "CScrying2App::DoUninstall() Start");
  // The processes asked to exit are the ones waited for.
  std::vector<int> reached;
  // A failed broadcast is only logged, and the remaining steps still run.
  if (!platform::BroadcastMessage(kMsgExitNow, 0, 0, &reached))
    Log(app, std::string("CScrying2App::DoUninstall() cannot post ") + kMsgExitNow);
  // The wait covers only the processes the message reached, for at most waitMs.
  CWaitHelper().WaitForProcessesToEnd(reached, waitMs);

  bool ok = true;
  // A failure to switch auto-indexing off is logged and marks the result, and the remaining steps
  // still run.
  if (util::Status off = app.settings->WriteAutoIndex(*app.registry, false); !off.ok()) {
    Log(app, "CScrying2App::DoUninstall() cannot switch AutoIndex off: " + off.message());
    ok = false;
  }
  // Removing every verb also deletes the autostart entry and stops a monitor.
  CShellIntegration shell(app.log, app.programFile);
  // Install false with null settings removes every verb. updateAutoStart true with autoIndex false
  // makes UpdateAutoStart delete the entry and post the message that ends a running monitor.
  if (!shell.ShellIntFunc_All(false, nullptr, false, true)) ok = false;
  if (!DeleteProgramKeys(app)) ok = false;
  if (!TrashTempFolder(app)) ok = false;
  Log(app, ok ? "CScrying2App::DoUninstall() Complete" : "CScrying2App::DoUninstall() Complete, with failures");
  return ok;
}
