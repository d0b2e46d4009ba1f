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

CInstallSteps CScrying2App::MakeInstallSteps() {
  CInstallSteps steps;
  steps.connString = connection_->ConnString();
  steps.openDatabase = [this](bool showErrors) { return connection_->OpenDatabase(db_, showErrors); };
  steps.installShellVerbs = [this] {
    CShellIntegration(&log_, services_.programFile).ShellIntFunc_All(true, &sysSettings_, settings_.autoIndex, false);
  };
  steps.updateAutoStart = [this] { DoUpdateAutoStart(); };
  steps.switchAutoIndexOn = [this] { settings_.WriteAutoIndex(*registry_, true).IgnoreError(); };
  steps.startSuccessor = [this] {
    if (!platform::StartProcess(services_.programFile, {}))
      log_.AlwaysLog("CScrying2App: cannot start " + services_.programFile + " again");
  };
  return steps;
}

int CScrying2App::DoInstallRole() {
  CInstallSteps steps = MakeInstallSteps();
  const bool built = RunInstall(services_, steps, false);
  // The other roles may start as soon as the install is over.
  ReleaseInstallLock();
  return built ? kExitOk : kExitFailed;
}

int CScrying2App::RegSqlCeRole() {
  CInstallSteps steps = MakeInstallSteps();
  return RunRegSqlCe(services_, steps) ? kExitOk : kExitFailed;
}

int CScrying2App::PatchCompleteRole() {
  CInstallSteps steps = MakeInstallSteps();
  return RunPatchComplete(services_, steps) ? kExitOk : kExitFailed;
}

bool CScrying2App::CheckDatabaseLayout() {
  if (command_.startupArg == kArgInteractive) {
    CInstallSteps steps = MakeInstallSteps();
    bool endProcess = false;
    CheckEmptyServerDatabase(services_, steps, &endProcess);
    if (endProcess) {
      handedOver_ = true;
      return false;
    }
  }
  // A database that cannot say its version is reported; start-up goes on.
  PatchDatabaseIfOld(services_, true);
  return true;
}
