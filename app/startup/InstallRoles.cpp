// The roles that set up and upgrade the index ("Install", "RegSqlCe",
// "PatchComplete") and start-up's look at the opened database: an empty
// server database is offered its install, an older layout is patched.
#include <cstdio>

#include "database/InstallRole.h"
#include "database/PatchPass.h"
#include "platform/Processes.h"
#include "startup/Scrying2App.h"
#include "startup/ShellIntegration.h"
#include "util/ProgramNames.h"

CInstallHost CScrying2App::_InstallHost() {
  CInstallHost host;
  host.ctx.db = &db_;
  host.ctx.log = &log_;
  host.ctx.settings = &settings_;
  host.ctx.dbPath = settings_.dbPath;
  host.registry = registry_;
  host.paths = &pathMgr_;
  host.dbSettings = &sysSettings_;
  host.connString = connection_->ConnString();
  host.openDatabase = [this](bool showErrors) { return connection_->OpenDatabase(db_, showErrors); };
  host.takeIndexingLock = [this] { return TakeIndexingLock(); };
  host.releaseIndexingLock = [this] { ReleaseIndexingLock(); };
  host.createInstallLock = [this] { return CreateInstallLock(); };
  host.releaseInstallLock = [this] { ReleaseInstallLock(); };
  host.requestExit = [this] { RequestExit(); };
  host.installShellVerbs = [this] {
    CShellIntegration(&log_, CShellIntegration::ProgramFile(settings_.dbPath))
        .ShellIntFunc_All(true, &sysSettings_, settings_.autoIndex, false);
  };
  host.updateAutoStart = [this] { _UpdateAutoStart(); };
  host.switchAutoIndexOn = [this] { settings_.WriteAutoIndex(*registry_, true).IgnoreError(); };
  host.startSuccessor = [this] {
    const std::string program = CShellIntegration::ProgramFile(settings_.dbPath);
    if (!platform::StartProcess(program, {}))
      log_.AlwaysLog("CScrying2App: cannot start " + program + " again");
  };
  return host;
}

int CScrying2App::_InstallRole() {
  CInstallHost host = _InstallHost();
  const bool built = RunInstall(host, false);
  // The other roles may start as soon as the install is over.
  ReleaseInstallLock();
  return built ? kExitOk : kExitFailed;
}

int CScrying2App::_RegSqlCeRole() {
  CInstallHost host = _InstallHost();
  return RunRegSqlCe(host) ? kExitOk : kExitFailed;
}

int CScrying2App::_PatchCompleteRole() {
  CInstallHost host = _InstallHost();
  return RunPatchComplete(host) ? kExitOk : kExitFailed;
}

bool CScrying2App::_CheckDatabaseLayout() {
  CInstallHost host = _InstallHost();
  if (command_.startupArg == kArgInteractive) {
    bool endProcess = false;
    CheckEmptyServerDatabase(host, &endProcess);
    if (endProcess) {
      handedOver_ = true;
      return false;
    }
  }
  // A database that cannot say its version is reported; start-up goes on.
  PatchDatabaseIfOld(host.ctx, true);
  return true;
}
