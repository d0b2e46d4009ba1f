// The auto-index monitor's window.
#include "ui/window/MonitorWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "ui/window/IndexedWords.h"
#include "ui/window/ProgressWindow.h"
#include "util/FormatNumeric.h"
#include "util/ProgramNames.h"

namespace {

// UTF-8 both ways between std::string and QString.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

enum Column { kTime, kAction, kPath, kFile, kResult, kColumns };

// The list keeps the latest rows only; a monitor runs for weeks.
constexpr int kMaxRows = 5000;

// In the same order as the values in SetCounters: indexed, queued, total, distinct; %1 takes the
// formatted number.
const char* const kCounterFormats[4] = {"Indexed  %1", "Queued   %1", "Changes, Total      %1",
                                        "Changes, Distinct  %1"};

}  // namespace

// --- The bridge -------------------------------------------------------------------------------

CMonitorBridge::CMonitorBridge(CLogMgr* log, MAdoDb* db) : log_(log, nullptr), db_(db) {}

// Called from the monitor's thread: window_ is read once, the job is dropped when no window is
// set, and otherwise it is queued to run later on the window's own thread with the window as its
// argument.
void CMonitorBridge::ToWindow(std::function<void(CMonitorWindow&)> job) {
  CMonitorWindow* window = window_;
  if (!window) return;
  QMetaObject::invokeMethod(window, [window, job = std::move(job)] { job(*window); }, Qt::QueuedConnection);
}

// Every row goes to the log first and then, as a copy, to the window.
void CMonitorBridge::AddActivityRow(const CActivityRow& row) {
  log_.AddActivityRow(row);
  ToWindow([row](CMonitorWindow& w) { w.AddRow(row); });
}

void CMonitorBridge::ShowCounters(const CMonitorCounters& counters) {
  log_.ShowCounters(counters);
  ToWindow([counters](CMonitorWindow& w) { w.SetCounters(counters); });
}

void CMonitorBridge::ShowPathCounts(const std::string& indexPaths, const std::string& omitFolders) {
  log_.ShowPathCounts(indexPaths, omitFolders);
  // The strings are converted before queuing, so the window job holds its own copies.
  ToWindow([p = Q(indexPaths), o = Q(omitFolders)](CMonitorWindow& w) { w.SetPathCounts(p, o); });
}

// Any thread may post. The command is queued and wake_ copied under the lock, then wake is called
// after the lock is released, so a wake that itself takes the mutex does not deadlock. Without a
// wake the command waits for the next TakeCommands.
void CMonitorBridge::Post(Command command) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(std::move(command));
    wake = wake_;
  }
  if (wake) wake();
}

void CMonitorBridge::SetWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(wake);
}

// Runs on the monitor's thread. Swapping under the lock takes every queued command at once and
// sends later posts to the next round; the commands then run without the lock, each given the
// monitor and the connection.
void CMonitorBridge::TakeCommands(CDlgIdxMonitor& monitor) {
  std::vector<Command> commands;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands.swap(commands_);
  }
  for (Command& c : commands) c(monitor, db_);
  // The window follows the monitor's switch and priority.
  const int priority = monitor.Priority();
  const int enabled = monitor.Enabled() ? 1 : 0;
  // State is pushed only when it differs from what was last sent, so a slider move comes back once
  // as SetState and then stays quiet.
  if (priority != shownPriority_ || enabled != shownEnabled_) {
    shownPriority_ = priority;
    shownEnabled_ = enabled;
    ToWindow([priority, enabled](CMonitorWindow& w) { w.SetState(priority, enabled != 0); });
  }
}

// --- The window -------------------------------------------------------------------------------

CMonitorWindow::CMonitorWindow(CMonitorBridge& bridge, std::function<void(int)> savePriority, QWidget* parent)
    : QMainWindow(parent), bridge_(bridge), savePriority_(std::move(savePriority)) {
  setWindowTitle(kTitle);
  // Falls back from the themed icon to a generic one and, if the theme has neither, to a standard
  // style icon; BuildTray reuses the window icon, so it is set first.
  QIcon icon = QIcon::fromTheme("lookwise", QIcon::fromTheme("system-search"));
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
  setWindowIcon(icon);
  BuildUi();
  BuildTray();
  resize(900, 480);
}

CMonitorWindow::~CMonitorWindow() = default;

void CMonitorWindow::BuildUi() {
  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);

  auto* controls = new QHBoxLayout;
  enable_ = new QCheckBox("Indexing &enabled");
  // Starts checked; the session's SetState gives the real state before the window shows.
  enable_->setChecked(true);
  enable_->setToolTip("Changes are still counted while indexing is disabled, and applied once it is enabled again");
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setRange(mpMax, mpMin);
  // Min on the left, Max on the right: further right is faster.
  slider_->setInvertedAppearance(true);
  // Each page step is one priority level.
  slider_->setPageStep(1);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setFixedWidth(160);
  auto* reindex = new QPushButton("&Reindex Now");
  auto* search = new QPushButton("&Search Window");
  auto* exit = new QPushButton("E&xit");
  controls->addWidget(enable_);
  controls->addSpacing(12);
  controls->addWidget(new QLabel("Min"));
  controls->addWidget(slider_);
  controls->addWidget(new QLabel("Max"));
  controls->addStretch(1);
  controls->addWidget(reindex);
  controls->addWidget(search);
  controls->addWidget(exit);
  v->addLayout(controls);

  auto* numbers = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    counters_[i] = new QLabel(QString(kCounterFormats[i]).arg(0));
    counters_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    numbers->addWidget(counters_[i]);
    numbers->addSpacing(16);
  }
  numbers->addStretch(1);
  pathCounts_ = new QLabel;
  numbers->addWidget(pathCounts_);
  v->addLayout(numbers);

  activity_ = new QTreeWidget;
  activity_->setObjectName("Queue2");
  activity_->setColumnCount(kColumns);
  activity_->setHeaderLabels({"Applied Time", "Action", "Path", "File", "Result"});
  activity_->setRootIsDecorated(false);
  activity_->setUniformRowHeights(true);
  activity_->setAlternatingRowColors(true);
  activity_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  activity_->setContextMenuPolicy(Qt::CustomContextMenu);
  activity_->setColumnWidth(kTime, 80);
  activity_->setColumnWidth(kAction, 170);
  activity_->setColumnWidth(kPath, 300);
  activity_->setColumnWidth(kFile, 160);
  activity_->header()->setStretchLastSection(true);
  v->addWidget(activity_, 1);
  setCentralWidget(central);

  QMenu* file = menuBar()->addMenu("&Monitor");
  file->addAction("&Reindex Now", this, [this] { ReindexNow(); });
  file->addAction("Open the &Search Window", this, [this] { DoOpenSearchWindow(); });
  file->addSeparator();
  file->addAction("E&xit", this, [this] { ConfirmExit(); });
  QMenu* view = menuBar()->addMenu("&View");
  // Checked at start; AddRow reads it for each new row.
  autoScroll_ = view->addAction("&AutoScroll as new files are indexed");
  autoScroll_->setCheckable(true);
  autoScroll_->setChecked(true);
  // Empties the view only; the monitor and the log are not touched.
  view->addAction("&Clear the List", this, [this] { activity_->clear(); });
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&About", this, [this] {
    QMessageBox::about(this, "About Lookwise",
                       QString("%1 %2\nThe auto-index monitor keeps the index current while files change.")
                           .arg(kAppName, kAppVersion));
  });

  // settingState_ is true while the code sets the controls itself (SetState, SetEnabled,
  // SetPriority), so those changes are not posted back to the monitor as new commands.
  connect(enable_, &QCheckBox::toggled, this, [this](bool on) {
    if (!settingState_) SetEnabled(on);
  });
  connect(slider_, &QSlider::valueChanged, this, [this](int p) {
    if (!settingState_) SetPriority(p);
  });
  // The disabled indexer's tooltip says it: pressing the slider enables it.
  connect(slider_, &QSlider::sliderPressed, this, [this] {
    // setChecked fires toggled, which posts the enable through SetEnabled.
    if (!enable_->isChecked()) enable_->setChecked(true);
  });
  connect(reindex, &QPushButton::clicked, this, [this] { ReindexNow(); });
  connect(search, &QPushButton::clicked, this, [this] { DoOpenSearchWindow(); });
  connect(exit, &QPushButton::clicked, this, [this] { ConfirmExit(); });
  connect(activity_, &QTreeWidget::customContextMenuRequested, this, &CMonitorWindow::RowMenu);
  UpdateSliderTip();
}

void CMonitorWindow::BuildTray() {
  // Without a tray, tray_ stays null, and ShowAtStart, closeEvent, changeEvent and SetCounters
  // take their no-tray paths.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(kTitle);
  auto* menu = new QMenu(this);
  menu->addAction("&Show the Monitor", this, [this] {
    showNormal();
    raise();
    activateWindow();
  });
  menu->addAction("&Reindex Now", this, [this] { ReindexNow(); });
  menu->addAction("Open the &Search Window", this, [this] { DoOpenSearchWindow(); });
  menu->addSeparator();
  menu->addAction("E&xit", this, [this] { ConfirmExit(); });
  tray_->setContextMenu(menu);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // Only a click or double-click toggles the window; other reasons, such as the context menu,
    // are left to Qt.
    if (why != QSystemTrayIcon::Trigger && why != QSystemTrayIcon::DoubleClick) return;
    if (isVisible() && !isMinimized()) {
      hide();
    } else {
      showNormal();
      raise();
      activateWindow();
    }
  });
  tray_->show();
}

void CMonitorWindow::ShowAtStart() {
  // The monitor normally sits in the tray; without one the window shows.
  if (!tray_) show();
}

void CMonitorWindow::AddRow(const CActivityRow& row) {
  // rfind with position 0 tests the prefix; the flag tells ConfirmExit whether a reindex has to be
  // canceled first.
  if (row.action.rfind("Reindex.Start", 0) == 0) reindexing_ = true;
  if (row.action.rfind("Reindex.Stop", 0) == 0) reindexing_ = false;
  auto* item = new QTreeWidgetItem(
      {Q(row.appliedTime), Q(row.action), Q(row.path), Q(row.file), Q(row.result)});
  activity_->addTopLevelItem(item);
  while (activity_->topLevelItemCount() > kMaxRows) delete activity_->takeTopLevelItem(0);
  if (autoScroll_->isChecked()) {
    activity_->setCurrentItem(item);
    activity_->scrollToItem(item);
  }
}

void CMonitorWindow::SetCounters(const CMonitorCounters& c) {
  const int values[4] = {c.indexed, c.queued, c.total, c.distinct};
  for (int i = 0; i < 4; ++i) {
    const QString text = QString(kCounterFormats[i]).arg(Q(CFormatNumeric::Format_i(values[i])));
    if (counters_[i]->text() != text) counters_[i]->setText(text);
  }
  // The tray tooltip carries only the first two counters, indexed and queued.
  if (tray_)
    tray_->setToolTip(QString("%1\n%2\n%3").arg(kTitle, counters_[0]->text(), counters_[1]->text()));
}

void CMonitorWindow::SetPathCounts(const QString& indexPaths, const QString& omitFolders) {
  pathCounts_->setText(QString("Index Paths: %1   Omit Folders: %2").arg(indexPaths, omitFolders));
}

void CMonitorWindow::SetState(int priority, bool enabled) {
  // Guards both setters so the monitor's own state is not posted back to it.
  settingState_ = true;
  slider_->setValue(priority);
  enable_->setChecked(enabled);
  settingState_ = false;
  UpdateSliderTip();
}

QString CMonitorWindow::CounterText(int index) const {
  return index >= 0 && index < 4 ? counters_[index]->text() : QString();
}

QString CMonitorWindow::PathCountsText() const { return pathCounts_->text(); }

void CMonitorWindow::UpdateSliderTip() {
  slider_->setToolTip(enable_->isChecked()
                          ? QString("Indexer Priority: ") + MonitorPriorityName(slider_->value())
                          : QString("Indexer is disabled (Press to re-enable)"));
}

void CMonitorWindow::SetEnabled(bool enabled) {
  // Syncs the checkbox when called from outside it, under the guard so toggled does not re-enter;
  // called from the checkbox itself, it already matches.
  if (enable_->isChecked() != enabled) {
    settingState_ = true;
    enable_->setChecked(enabled);
    settingState_ = false;
  }
  UpdateSliderTip();
  bridge_.Post([enabled](CDlgIdxMonitor& m, MAdoDb*) { m.SetEnabled(enabled); });
}

void CMonitorWindow::SetPriority(int priority) {
  if (slider_->value() != priority) {
    settingState_ = true;
    slider_->setValue(priority);
    settingState_ = false;
  }
  UpdateSliderTip();
  // A copy of the callback goes into the command, which runs on the monitor's thread after
  // SetPriority, so the priority kept is the one the monitor took.
  std::function<void(int)> save = savePriority_;
  bridge_.Post([priority, save](CDlgIdxMonitor& m, MAdoDb*) {
    m.SetPriority(priority);
    if (save) save(priority);
  });
}

void CMonitorWindow::ReindexNow() {
  bridge_.Post([](CDlgIdxMonitor& m, MAdoDb*) { m.RequestReindex(-1); });
}

// Returns false when the user does not answer Yes. Otherwise the stop is only posted; the window
// stays until MonitorStopped arrives from the session.
bool CMonitorWindow::ConfirmExit() {
  const std::string title = kTitle;
  if (platform::ShowMessageBox(title, "", "Please confirm stopping of " + title + "\r\n\r\n",
                               platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
    return false;
  // A reindex holds the monitor's thread: it is canceled through its
  // progress window, and the monitor stops at its next tick.
  if (reindexing_)
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* progress = qobject_cast<CProgressDialog*>(top)) static_cast<QDialog*>(progress)->reject();
  bridge_.Post([](CDlgIdxMonitor& m, MAdoDb*) { m.Stop(); });
  return true;
}

void CMonitorWindow::MonitorStopped() {
  // stopped_ is set before close(), so closeEvent accepts instead of hiding or asking again.
  stopped_ = true;
  if (tray_) tray_->hide();
  close();
}

QString CMonitorWindow::DoRowPath(int row, bool withFile) const {
  QTreeWidgetItem* item = activity_->topLevelItem(row);
  if (!item) return {};
  QString path = item->text(kPath);
  // A status row may list several folders; the first stands for them.
  if (path.contains(", ")) path = path.section(", ", 0, 0);
  if (withFile && !item->text(kFile).isEmpty()) {
    if (!path.endsWith('/')) path += '/';
    path += item->text(kFile);
  }
  return path;
}

void CMonitorWindow::RowMenu(const QPoint& pos) {
  QTreeWidgetItem* item = activity_->itemAt(pos);
  if (!item) return;
  const int row = activity_->indexOfTopLevelItem(item);
  // Rows with no path get no menu; the word list needs a file name and is disabled without one.
  if (DoRowPath(row, false).isEmpty()) return;
  QMenu menu(this);
  menu.addAction("&Explore this file/folder in the File Manager", this, [this, row] { ExploreRow(row); });
  menu.addAction("&Properties for this file/folder", this, [this, row] { ShowProperties(row); });
  QAction* words = menu.addAction("Indexed &Words List for this file...", this, [this, row] { ShowIndexedWords(row); });
  words->setEnabled(!item->text(kFile).isEmpty());
  menu.exec(activity_->viewport()->mapToGlobal(pos));
}

void CMonitorWindow::ExploreRow(int row) {
  QString folder = DoRowPath(row, false);
  if (folder.isEmpty()) return;
  // A file, or a path that no longer exists, opens its parent folder instead.
  if (!QFileInfo(folder).isDir()) folder = QFileInfo(folder).absolutePath();
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void CMonitorWindow::ShowProperties(int row) {
  const QString path = DoRowPath(row, true);
  if (path.isEmpty()) return;
  QFileInfo info(path);
  QString text;
  // A missing path still gets a box, saying it is gone.
  if (!info.exists()) {
    text = "No longer exists.";
  } else {
    const QString format = "yyyy-MM-dd  hh:mm:ss";
    text = QString("Type:\t%1\nSize:\t%2\nModified:\t%3\nCreated:\t%4\nOwner:\t%5\nReadable:\t%6")
               .arg(info.isDir() ? "Folder" : info.suffix().isEmpty() ? "File" : "." + info.suffix() + " file")
               .arg(info.isDir() ? QString("-")
                                 : Q(CFormatNumeric::Format_i(info.size())) + " bytes")
               .arg(info.lastModified().toString(format))
               .arg(info.birthTime().isValid() ? info.birthTime().toString(format) : QString("-"))
               .arg(info.owner())
               .arg(info.isReadable() ? "Yes" : "No");
  }
  QMessageBox box(QMessageBox::Information, "Properties", path, QMessageBox::Ok, this);
  box.setInformativeText(text);
  box.exec();
}

void CMonitorWindow::ShowIndexedWords(int row) {
  QTreeWidgetItem* item = activity_->topLevelItem(row);
  if (!item || item->text(kFile).isEmpty()) return;
  std::string folder = S(DoRowPath(row, false));
  // IndexedFileId matches the folder with its trailing "/", so one is added here.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string name = S(item->text(kFile));
  const QString path = DoRowPath(row, true);
  CMonitorBridge* bridge = &bridge_;
  // The words are read on the monitor's thread, with its connection.
  bridge_.Post([bridge, folder, name, path](CDlgIdxMonitor&, MAdoDb* db) {
    IndexedWordList words;
    if (db) words = IndexedWordsOfFile(*db, IndexedFileId(*db, folder, name));
    bridge->ToWindow([path, words = std::move(words)](CMonitorWindow& w) {
      if (w.wordsShown)
        w.wordsShown(path, words);
      else
        ShowIndexedWordsDialog(&w, path, words);
    });
  });
}

void CMonitorWindow::DoOpenSearchWindow() {
  const std::string exe = S(QCoreApplication::applicationFilePath());
  // Starts another process of this same executable with the /DefaultOneInstance switch; a failed
  // start only warns.
  if (!platform::StartProcess(exe, {"/DefaultOneInstance"}))
    QMessageBox::warning(this, kAppName, "Cannot start the search window.");
}

void CMonitorWindow::closeEvent(QCloseEvent* event) {
  if (stopped_) {
    event->accept();
    return;
  }
  // Ignored unless the monitor has stopped, so closing never ends the program by itself.
  event->ignore();
  // Closing puts the monitor in the tray; without a tray it asks to stop.
  if (tray_)
    hide();
  else
    ConfirmExit();
}

void CMonitorWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimizing with a tray hides the window; the hide waits for the event loop instead of running
  // inside the state-change handling.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_)
    QTimer::singleShot(0, this, [this] { hide(); });
}

// --- The session --------------------------------------------------------------------------------

CMonitorSession::CMonitorSession(MonitorWindowContext& ctx) : ctx_(ctx), bridge_(ctx.app.log, ctx.app.db) {
  // The window exists and is set on the bridge before the thread starts, so rows from the
  // monitor's first moments reach it; it starts as enabled at the saved priority.
  window_ = std::make_unique<CMonitorWindow>(bridge_, ctx.savePriority);
  window_->SetState(ctx.options.priority, true);
  bridge_.SetWindow(window_.get());
  window_->ShowAtStart();
  thread_ = std::thread([this] {
    int rc = 0;
    {
      // The monitor lives in this scope, so it is destroyed before the stop is reported to the
      // window.
      CDlgIdxMonitor monitor(ctx_.app, ctx_.options, &bridge_);
      rc = monitor.Run();
    }
    exitCode_ = rc;
    // stopped_ is set by this job, which runs on the window's thread.
    bridge_.ToWindow([this](CMonitorWindow& w) {
      stopped_ = true;
      w.MonitorStopped();
      if (onStopped) onStopped();
    });
  });
}

CMonitorSession::~CMonitorSession() {
  // With the monitor still running, the destructor posts Stop and then pumps this thread's events
  // until the queued stop job sets stopped_; only then is the thread joined and the window unset
  // on the bridge.
  if (!stopped_) bridge_.Post([](CDlgIdxMonitor& m, MAdoDb*) { m.Stop(); });
  // The monitor may still ask something (a failed reindex's box): this
  // thread goes on answering until the monitor's thread has ended.
  while (!stopped_) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  thread_.join();
  bridge_.SetWindow(nullptr);
}
