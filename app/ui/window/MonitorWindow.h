// The auto-index monitor's window: the activity list ("Applied Time",
// "Action", "Path", "File" and the result), the four counters, the numbers
// of index paths and omit folders, the enable switch, the priority slider,
// Reindex Now, the search window, and Exit with its confirmation; it sits
// in the desktop's tray where there is one.
//
// The monitor keeps its own thread and loop (CDlgIdxMonitor::Run). The
// bridge is its view: rows and counters travel from the monitor's thread to
// the window thread as queued calls, and what the user chooses travels back
// as commands the monitor runs at its next tick, so neither thread ever
// waits for the other.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "autoindex/MonitorView.h"
#include "ui/window/MonitorRole.h"

class MAdoDb;
class QCheckBox;
class QLabel;
class QSlider;
class QSystemTrayIcon;
class QTreeWidget;
class CMonitorWindow;

class CMonitorBridge : public IIdxMonitorView {
 public:
  using Command = std::function<void(CDlgIdxMonitor& monitor, MAdoDb* db)>;

  // `log`: every row goes to the program's log too, as on the terminal.
  CMonitorBridge(CLogMgr* log, MAdoDb* db);

  // The window the rows go to; it must outlive the monitor's thread.
  void SetWindow(CMonitorWindow* window) { window_ = window; }

  // --- The monitor's side (its thread) ------------------------------------------
  void AddActivityRow(const CActivityRow& row) override;
  void ShowCounters(const CMonitorCounters& counters) override;
  void ShowPathCounts(const std::string& indexPaths, const std::string& omitFolders) override;
  void TakeCommands(CDlgIdxMonitor& monitor) override;
  void SetWake(std::function<void()> wake) override;

  // --- The window's side ------------------------------------------------------------
  // Runs `command` on the monitor's thread at its next tick.
  void Post(Command command);
  // Runs `job` with the window on the window thread (from any thread).
  void ToWindow(std::function<void(CMonitorWindow&)> job);

 private:
  CTerminalMonitorView log_;
  MAdoDb* db_;
  CMonitorWindow* window_ = nullptr;
  std::mutex mutex_;
  std::vector<Command> commands_;
  std::function<void()> wake_;  // wakes the monitor's loop; empty while none runs
  int shownPriority_ = -1;  // monitor thread: the state the window was told
  int shownEnabled_ = -1;
};

class CMonitorWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window's title, also the name in the exit question.
  static constexpr const char* kTitle = "Lookwise VozuDidediv";

  CMonitorWindow(CMonitorBridge& bridge, std::function<void(int)> savePriority, QWidget* parent = nullptr);
  ~CMonitorWindow() override;

  // Shows the window, or only its tray icon where the desktop has a tray.
  void ShowAtStart();

  // --- From the monitor (window thread) --------------------------------------
  void AddRow(const CActivityRow& row);
  void SetCounters(const CMonitorCounters& counters);
  void SetPathCounts(const QString& indexPaths, const QString& omitFolders);
  void SetState(int priority, bool enabled);
  // The monitor has stopped: the window closes without asking.
  void MonitorStopped();

  // --- The user's commands (menus, buttons, and tests) --------------------------
  void SetEnabled(bool enabled);
  void SetPriority(int priority);
  void ReindexNow();
  // Asks "Please confirm stopping of ..."; Yes stops the monitor (a reindex
  // that runs is canceled first). True when the answer was Yes.
  bool ConfirmExit();
  void ExploreRow(int row);
  void ShowProperties(int row);
  void ShowIndexedWords(int row);

  // --- For the tests ------------------------------------------------------------------
  QTreeWidget* Activity() const { return activity_; }
  QString CounterText(int index) const;  // 0 indexed, 1 queued, 2 total, 3 distinct
  QString PathCountsText() const;
  QSlider* PrioritySlider() const { return slider_; }
  QCheckBox* EnableBox() const { return enable_; }
  bool ReindexRunning() const { return reindexing_; }
  // The words dialog of the last ShowIndexedWords, once its words arrived
  // (tests set this to skip the dialog).
  std::function<void(const QString& path, const std::vector<std::pair<std::string, int>>& words)> wordsShown;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildUi();
  void BuildTray();
  void RowMenu(const QPoint& pos);
  void UpdateSliderTip();
  QString DoRowPath(int row, bool withFile) const;
  void DoOpenSearchWindow();

  CMonitorBridge& bridge_;
  std::function<void(int)> savePriority_;
  QTreeWidget* activity_ = nullptr;
  QLabel* counters_[4] = {nullptr, nullptr, nullptr, nullptr};
  QLabel* pathCounts_ = nullptr;
  QCheckBox* enable_ = nullptr;
  QSlider* slider_ = nullptr;
  QAction* autoScroll_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  bool stopped_ = false;
  bool reindexing_ = false;
  bool settingState_ = false;
};

// The monitor and its window together: the window is made on this thread,
// the monitor runs on a thread of its own. Ends the monitor (if it still
// runs) and waits for it when destroyed, showing its boxes meanwhile.
class CMonitorSession {
 public:
  explicit CMonitorSession(MonitorWindowContext& ctx);
  ~CMonitorSession();
  CMonitorSession(const CMonitorSession&) = delete;
  CMonitorSession& operator=(const CMonitorSession&) = delete;

  CMonitorWindow& Window() { return *window_; }
  bool Stopped() const { return stopped_.load(); }
  int ExitCode() const { return exitCode_.load(); }
  // Called on the window thread once the monitor has stopped.
  std::function<void()> onStopped;

 private:
  MonitorWindowContext& ctx_;
  CMonitorBridge bridge_;
  std::unique_ptr<CMonitorWindow> window_;
  std::thread thread_;
  std::atomic<bool> stopped_{false};
  std::atomic<int> exitCode_{0};
};
