// The update rule of the main program; see UpdateLaunch.h.
#include "startup/UpdateLaunch.h"

#include <cerrno>
#include <cstring>

#include "log/LogMgr.h"
#include "log/UpdateLog.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/Processes.h"
#include "services/AppSettings.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

// More days than this since the last check start the weekly one.
constexpr int kDaysBetweenChecks = 6;

// A Patchrunner that an installer left in PendingUpdates/ replaces the
// current one; both the attempt and its outcome go to the update log. A
// failure leaves the old updater to run.
void ReplacePendingUpdater(const std::string& programFolder, const std::string& updateLogFile) {
  const std::string pending = programFolder + "PendingUpdates/" + kUpdaterExeName;
  if (!CFileHelper::DoesFileExist(pending)) return;
  const std::string current = programFolder + kUpdaterExeName;
  CUpdateLog log;
  log.Open(updateLogFile, kExeName, kAppVersion);
  log.Write(std::string("Updating ") + kUpdaterExeName + "...");
  log.Write("  Old file " + current);
  log.Write("  New file " + pending);
  int err = platform::MoveFileReplacing(pending, current);
  if (err == 0)
    log.Write(std::string("Successfully Updated ") + kUpdaterExeName);
  else
    log.Write(StrFormat("Failed to Update %s, nErr=%d", kUpdaterExeName, err));
}

}  // namespace

std::string ProgramFolder() {
  std::string self = platform::ExecutablePath();
  return self.substr(0, self.rfind('/') + 1);
}

eUpdateLaunch CheckForUpdate(UpdateLaunchContext& ctx, bool manual, std::time_t now) {
  CAppSettings& settings = *ctx.settings;
  if (!settings.autoUpdate && !manual) return eUpdateLaunch::kNotDue;
  std::string line = std::string("AutoUpdate: ") + (settings.autoUpdate ? "Enabled" : "Disabled");
  if (manual) line += " <Manual Check> ";
  const int days = settings.DaysSinceLastCheck(now);
  line += StrFormat(" (Days since last check: %d", days);
  if (days <= kDaysBetweenChecks && !manual) return eUpdateLaunch::kNotDue;

  ReplacePendingUpdater(ctx.programFolder, ctx.updateLogFile);

  line += " ... Checking now!)";
  settings.WriteAutoUpdateLastCheck(*ctx.store, now).IgnoreError();
  std::vector<std::string> argv{ctx.programFolder + kUpdaterExeName};
  if (!manual) argv.push_back("/Silent");
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  int err = platform::StartProcess(argv[0], args, {.workDir = ctx.programFolder}) ? 0 : errno;
  if (ctx.log) ctx.log->AlwaysLog(line);
  if (err != 0) {
    if (ctx.log)
      ctx.log->AlwaysLog(StrFormat("CheckForUpdate() cannot start %s: %s", argv[0].c_str(), std::strerror(err)));
    return eUpdateLaunch::kStartFailed;
  }
  return eUpdateLaunch::kStarted;
}
