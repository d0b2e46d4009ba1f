// The "AutoIndex" role: the auto-index monitor, for as long as this process
// holds the indexing lock. A second monitor finds the lock held and ends.
#include <unistd.h>

#include <cstdio>

#include "autoindex/IdxMonitor.h"
#include "database/CompactDb.h"
#include "platform/Registry.h"
#include "startup/Scrying2App.h"
#include "ui/WindowLaunch.h"
#include "ui/window/MonitorRole.h"
#include "util/ProgramNames.h"

namespace {
constexpr const char* kPriorityValue = "AutoIndexPriority";
}

int CScrying2App::AutoIndexMonitor() {
  // Another process indexes already: the monitor is not needed.
  if (!TakeIndexingLock()) return kExitOk;

  // The slider's value: given, else the stored one.
  int priority = mpMedium;
  uint32_t stored = 0;
  if (registry_->GetDword(CAppSettings::kKey, kPriorityValue, &stored) && stored <= mpMin)
    priority = static_cast<int>(stored);
  std::string given;
  if (args_.GetValueOption("priority", given)) {
    priority = ParseMonitorPriority(given);
    if (priority < 0) {
      std::fprintf(stderr, "%s: --priority takes max, medium, low or min, not \"%s\"\n", kExeName, given.c_str());
      return kExitInvalidArgs;
    }
    registry_->SetDword(CAppSettings::kKey, kPriorityValue, static_cast<uint32_t>(priority)).IgnoreError();
  }

  if (!DoOpenDatabase()) return handedOver_ ? kExitOk : kExitFailed;
  PrepareIndexLists();

  CIdxMonitorOptions options;
  options.updateStatistics = [this] { return CDbCompact(services_).UpdateStatistics(nullptr, false, true); };
  options.refreshStatistics = [this](CDlgProgress* prog) { CDbCompact(services_).RefreshStatisticsTexts(prog); };
  options.priority = priority;
  // Settings of the environment for tests and for users who need them: the
  // rescan interval of folders beyond the watch limit (seconds), the watch
  // back end, a pretended watch limit, and the interval of the statistics
  // update (seconds; hourly otherwise).
  if (const char* s = std::getenv("LOOKWISE_UNWATCHED_RESCAN_SECONDS"))
    options.unwatchedRescanInterval = std::chrono::seconds(std::max(1, std::atoi(s)));
  if (const char* b = std::getenv("LOOKWISE_WATCH_BACKEND"))
    options.backend = std::string(b) == "inotify"    ? eWatchBackend::kInotify
                      : std::string(b) == "fanotify" ? eWatchBackend::kFanotify
                                                     : eWatchBackend::kAuto;
  if (const char* l = std::getenv("LOOKWISE_WATCH_LIMIT")) options.watchLimitForTesting = std::atoi(l);
  if (const char* s = std::getenv("LOOKWISE_STATISTICS_SECONDS"))
    options.statisticsInterval = std::chrono::seconds(std::max(1, std::atoi(s)));

  // With a display the monitor shows its window (in the tray where there is
  // one); the priority chosen there is kept like the one given here.
  if (UsesWindows()) {
    MonitorWindowContext window{services_, options, [this](int p) {
                                  registry_->SetDword(CAppSettings::kKey, kPriorityValue, static_cast<uint32_t>(p)).IgnoreError();
                                }};
    return RunMonitorWindow(window);
  }
  CTerminalMonitorView view(&log_, isatty(STDOUT_FILENO) ? stdout : nullptr);
  CDlgIdxMonitor monitor(services_, options, &view);
  return monitor.Run();
}
