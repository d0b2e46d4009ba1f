// "PatchComplete": the second patch pass, run once the program itself was
// updated.
#include <chrono>

#include "database/InstallRole.h"
#include "database/InstallUpkeep.h"
#include "log/LogMgr.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"

bool RunPatchComplete(AppServices& app, CInstallSteps& steps) {
  CLogMgr* log = app.log;
  const auto start = std::chrono::steady_clock::now();
  if (log) log->AlwaysLog("Patch_2 Start");

  CDlgProgress prog;
  prog.Init({.showCancel = false});
  prog.Display(pmTitle, InstallTitle("Patching"));
  prog.Display("Patching...");
  // With compactFirst false the post-install step neither compacts nor reopens the database, and
  // the statistics texts are recomputed only after it has put the indexes and keys back.
  CInstallSchema(app).PostInstall(&prog, false);
  InstallRefreshCounts(app, &prog);
  prog.Stop(esSucceeded, "Completed", false);

  // Each hook runs only when set: the auto-start update before the duration is logged, the
  // successor after it.
  if (steps.updateAutoStart) steps.updateAutoStart();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (log) log->AlwaysLog(StrFormat("Patch_2 Complete (Dur=%s seconds)", CFormatNumeric::Format_d(seconds, 3).c_str()));
  if (steps.startSuccessor) steps.startSuccessor();
  return true;
}
