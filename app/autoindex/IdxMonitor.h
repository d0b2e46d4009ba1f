// The auto-index monitor ("AutoIndex"): keeps the index current while files
// change. It watches the roots of the index paths, lets through only changes
// inside indexed folders, merges repeated reports in a queue, lets each
// change age a little, and applies them one per timer tick through its own
// finder: a file is indexed again or deleted, a folder is compared with its
// stored subfolders, a rename updates the stored names. It also runs the
// reindexes other processes ask for, reloads its rules when they change,
// refreshes the database statistics hourly, and shows what it did through a
// view (IIdxMonitorView). While nothing changes it does not wake at all.
//
// Everything runs on the thread that calls Run: the watcher's notifications
// arrive through its message loop, and the timer, the messages of other
// processes and the applying of changes are handled there, so the queue
// needs no lock. The thread runs at idle CPU and I/O priority.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "autoindex/FileChangeQueue.h"
#include "autoindex/MonitorView.h"
#include "finder/FileFind.h"
#include "paths/PathMgr.h"
#include "services/AppServices.h"
#include "watch/DirectoryChangeWatcher.h"

class CDlgProgress;
namespace platform {
class MessageLoop;
struct Message;
}  // namespace platform

enum eMonitorPriority : int { mpMax = 0, mpMedium = 1, mpLow = 2, mpMin = 3 };
const char* MonitorPriorityName(int priority);
// "max", "medium", "low", "min" (any case) -> the priority; -1 otherwise.
int ParseMonitorPriority(const std::string& text);

struct CIdxMonitorOptions {
  // Steps of the database upkeep: the statistics update (returns a text to
  // show, or ""), and the statistics texts after a reindex; may be empty.
  std::function<std::string()> updateStatistics;
  std::function<void(CDlgProgress*)> refreshStatistics;
  int priority = mpMedium;
  // Runs one reindex of every index path before applying changes, so that
  // changes made while no monitor ran reach the index too.
  bool reindexAtStart = true;
  std::chrono::milliseconds unwatchedRescanInterval{15 * 60 * 1000};
  eWatchBackend backend = eWatchBackend::kAuto;
  int watchLimitForTesting = 0;
  // How often the database statistics are brought up to date.
  std::chrono::milliseconds statisticsInterval{3600 * 1000};
};

class CDlgIdxMonitor {
 public:
  static constexpr int kTimerId = 26984;
  static constexpr int kStatisticsTimerId = 26985;
  static constexpr int kStartTimerMs = 12;

  // Borrows the application's database, log, path rules, settings and its
  // wish to leave (`app.requestExit`).
  CDlgIdxMonitor(const AppServices& app, CIdxMonitorOptions options, IIdxMonitorView* view);
  ~CDlgIdxMonitor();
  CDlgIdxMonitor(const CDlgIdxMonitor&) = delete;
  CDlgIdxMonitor& operator=(const CDlgIdxMonitor&) = delete;

  // Runs until stopped (EXIT-NOW, REINDEX with wParam 0, Ctrl-C, SIGTERM).
  // The exit code of the role.
  int Run();

  // --- State, for a window -----------------------------------------------------
  int Priority() const { return priority_; }
  void SetPriority(int priority) { priority_ = priority; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) WakeTimer();
  }
  bool Busy() const { return busy_; }
  CMonitorCounters Counters() const;
  // Asks for a reindex of all index paths (the window's command).
  void RequestReindex(int pathId = -1);
  void Stop();

  // Interval of the timer and minimum age of a file change at a priority.
  static std::chrono::milliseconds TimerInterval(int priority);
  static std::chrono::milliseconds MinimumAge(int priority);

 private:
  void DoStart();
  void StartWatching();
  void StopWatching();
  void DoOnMessage(const platform::Message& msg);
  void DoOnTimer();
  // The tick's timer runs only while there is work: queued changes or a
  // reindex asked for. An idle monitor waits for the kernel and the
  // messages of other processes alone.
  void WakeTimer();
  void ApplyChanges();
  void ShowStatus(const CFileChange& change, std::string& pendingText, std::string& pendingFolders);
  FfeResult DoApply(CFileChange& change, std::string* folderColumn);
  FfeResult RescanFolder(const std::string& folder, std::string* folderColumn);
  void DoReport(const CFileChange& change, FfeResult result, double seconds, const std::string& folderColumn);
  std::string CountersText(bool diag);
  void RunReindex();
  void DoReload(int64_t wParam);
  void DoUpdateStatistics();
  void DoRow(const std::string& action, const std::string& path, const std::string& file = "",
            const std::string& result = "");
  void OnRescanNeeded(eWatchRescan why, const std::string& folder);

  AppServices app_;
  CIdxMonitorOptions options_;
  IIdxMonitorView* view_;
  std::unique_ptr<platform::MessageLoop> loop_;
  MFileFind finder_;
  CFileFind_Core core_;
  CPathMgr watchPaths_;  // the watcher's own copy of the rules, read on its thread
  CFileChangeQueue queue_;
  std::unique_ptr<CMonitorChangeHandler> handler_;
  std::unique_ptr<CDirectoryChangeWatcher> watcher_;
  std::string roots_;
  int priority_ = mpMedium;
  bool enabled_ = true;
  bool busy_ = false;
  bool reindexRequested_ = false;
  std::set<std::string> reindexFolders_;  // "" = every index path
  bool reloading_ = false;
  bool stopping_ = false;
  int applied_ = 0;
  bool timerOn_ = false;
  uint32_t msgExitNow_ = 0, msgReindex_ = 0, msgPathsChange_ = 0;
};
