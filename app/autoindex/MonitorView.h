// What the auto-index monitor shows: its activity rows and four counters.
// The monitor talks only to this interface: the terminal view writes the
// rows to the log and, on a terminal, to standard output with a status line
// of the counters; the monitor window (app/ui/window) shows the same.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

class CDlgIdxMonitor;
class CLogMgr;

struct CActivityRow {
  std::string appliedTime;  // "HH:MM:SS"
  std::string action;       // the change kind's text, or a status text
  std::string path;
  std::string file;
  std::string result;       // time taken and counters
};

struct CMonitorCounters {
  int indexed = 0;   // distinct changes applied
  int queued = 0;    // changes waiting
  int total = 0;     // changes reported
  int distinct = 0;  // changes queued after merging
};

class IIdxMonitorView {
 public:
  virtual ~IIdxMonitorView() = default;
  virtual void AddActivityRow(const CActivityRow& row) = 0;
  virtual void ShowCounters(const CMonitorCounters& counters) = 0;
  // The numbers of index paths and omit folders.
  virtual void ShowPathCounts(const std::string& indexPaths, const std::string& omitFolders) = 0;
  // Called on the monitor's thread at the start of every tick: a window
  // hands over what the user chose meanwhile (the switch, the priority, a
  // reindex, exit) through the monitor's own calls.
  virtual void TakeCommands(CDlgIdxMonitor& monitor) { (void)monitor; }
  // Called on the monitor's thread as it starts, and with an empty function
  // before it ends: `wake`, callable from any thread, has TakeCommands run
  // soon, also while the monitor rests with no tick due.
  virtual void SetWake(std::function<void()> wake) { (void)wake; }
};

class CTerminalMonitorView : public IIdxMonitorView {
 public:
  // `out` null: the log only.
  CTerminalMonitorView(CLogMgr* log, std::FILE* out) : log_(log), out_(out) {}
  void AddActivityRow(const CActivityRow& row) override;
  void ShowCounters(const CMonitorCounters& counters) override;
  void ShowPathCounts(const std::string& indexPaths, const std::string& omitFolders) override;

 private:
  void ClearStatus();
  CLogMgr* log_;
  std::FILE* out_;
  bool statusShown_ = false;
  CMonitorCounters last_;
  bool haveLast_ = false;
};
