// The auto-index monitor (see IdxMonitor.h): start-up, watching, the timer
// tick that applies changes, folder rescans, reindex and reload requests,
// hourly statistics and stopping.
#include "autoindex/IdxMonitor.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "db/AdoDb.h"
#include "db/Schema.h"
#include "db/SysSettings.h"
#include "index/ReindexDb.h"
#include "index/WordsCommand.h"
#include "log/LogMgr.h"
#include "platform/DirNames.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/StopSignals.h"
#include "progress/DlgProgress.h"
#include "progress/ProgressMessages.h"
#include "services/AppSettings.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/ProgramNames.h"

using Clock = std::chrono::steady_clock;

namespace {

// Handed out by the loop when a stop signal comes.
constexpr uint32_t kStopSignalMessage = 0x8401;
// Posted by a view from its own thread: it has commands to hand over.
constexpr uint32_t kViewCommandsMessage = 0x8402;

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string QuotesDoubled(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

std::string LastComponent(std::string path) {
  CFileHelper::RemoveTrailingBackSlash(path);
  CFileHelper::RemovePath(path);
  return path;
}

}  // namespace

const char* MonitorPriorityName(int priority) {
  static const char* const kNames[] = {"Max", "Medium", "Low", "Min"};
  return priority >= 0 && priority <= mpMin ? kNames[priority] : "";
}

int ParseMonitorPriority(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (int p = mpMax; p <= mpMin; ++p) {
    std::string name = MonitorPriorityName(p);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == name) return p;
  }
  return -1;
}

std::chrono::milliseconds CDlgIdxMonitor::TimerInterval(int priority) {
  static const int kMs[] = {39, 90, 148, 270};
  return std::chrono::milliseconds(kMs[std::clamp(priority, 0, 3)]);
}

std::chrono::milliseconds CDlgIdxMonitor::MinimumAge(int priority) {
  return std::chrono::milliseconds(236 + 112 * std::clamp(priority, 0, 3));
}

CDlgIdxMonitor::CDlgIdxMonitor(const AppServices& app, CIdxMonitorOptions options, IIdxMonitorView* view)
    : app_(app), options_(std::move(options)), view_(view), priority_(options_.priority) {}

CDlgIdxMonitor::~CDlgIdxMonitor() {
  if (handler_) handler_->SetClosing(true);
  watcher_.reset();
}

CMonitorCounters CDlgIdxMonitor::Counters() const {
  CMonitorCounters c;
  c.queued = queue_.Queued();
  c.total = queue_.Total();
  c.distinct = queue_.Distinct();
  c.indexed = c.distinct - c.queued;
  return c;
}

void CDlgIdxMonitor::RequestReindex(int pathId) {
  if (busy_) return;
  std::string folder;
  if (pathId > 0 && app_.db) {
    std::vector<std::string> rows;
    app_.db->m_arReader.SelectRowsEx(StrFormat("SELECT Path FROM Path WHERE PathID=%d", pathId), &rows);
    if (!rows.empty()) folder = rows.front();
  }
  reindexRequested_ = true;
  reindexFolders_.insert(folder);
  WakeTimer();
}

void CDlgIdxMonitor::Stop() {
  if (stopping_) return;
  stopping_ = true;
  if (handler_) handler_->SetClosing(true);
  StopWatching();
  if (loop_) loop_->Quit();
}

// --- Start-up and watching -----------------------------------------------------------

int CDlgIdxMonitor::Run() {
  platform::StopSignalWatch signals;
  loop_ = std::make_unique<platform::MessageLoop>(/*listenOnBus=*/true);
  loop_->AddWakeFd(signals.Fd(), kStopSignalMessage);
  // A view's commands are taken at once, also while the monitor rests.
  if (view_) view_->SetWake([loop = loop_.get()] { loop->Post(kViewCommandsMessage); });
  msgExitNow_ = platform::RegisterWindowMessage(kMsgExitNow);
  msgReindex_ = platform::RegisterWindowMessage(kMsgReindex);
  msgPathsChange_ = platform::RegisterWindowMessage(kMsgPathsChange);
  DoStart();
  platform::Message msg;
  // The signal wakes the loop itself; without its descriptor the flag is
  // looked at a few times a second.
  const auto wait = signals.Fd() >= 0 ? std::chrono::milliseconds(24 * 3600 * 1000) : std::chrono::milliseconds(250);
  while (!stopping_) {
    if (loop_->GetMessage(&msg, wait)) DoOnMessage(msg);
    if (signals.StopRequested() && !stopping_) {
      DoRow("AutoIndex Stopped", signals.Signal() == 2 ? "Ctrl-C" : "SIGTERM");
      Stop();
    }
  }
  if (view_) view_->SetWake({});
  StopWatching();
  return 0;
}

void CDlgIdxMonitor::DoStart() {
  CLogMgr* log = app_.log;
  finder_.Init(app_.db, log);
  finder_.ReloadPathMgr(app_.paths);
  CFileFind_Query query;
  query.deleteStale = true;
  finder_.SetQuery(query);
  CFullTextIndexer& indexer = finder_.Indexer();
  indexer.BufferNoiseWords();
  indexer.BufferFileTypes(false);
  int maxKb = app_.dbSettings ? app_.dbSettings->Get(schema::kSetDefaultMaxSizeKb, 2048) : 2048;
  if (maxKb <= 0) maxKb = 2048;
  const bool omit = app_.dbSettings && app_.dbSettings->Get(schema::kSetPurgeNoSearch, 0) == 1;
  finder_.StartReindex(maxKb, nullptr, app_.settings && app_.settings->logFilenames, false, omit);
  // Files are indexed whether or not types are left out of searching:
  // otherwise the monitor would only count them.
  core_.processFiles = true;
  core_.buffer.SetDatabase(app_.db);

  handler_ = std::make_unique<CMonitorChangeHandler>(queue_, app_.paths);
  // The index and the logs change with every change applied: changes there
  // are never queued, or the monitor would feed itself.
  if (app_.settings && !app_.settings->dbPath.empty()) handler_->IgnoreFolder(app_.settings->dbPath);
  handler_->SetRescanHandler([this](eWatchRescan why, const std::string& f) { OnRescanNeeded(why, f); });
  watcher_ = std::make_unique<CDirectoryChangeWatcher>(true, 8, options_.backend);
  watcher_->SetDeliveryLoop(loop_.get());
  watcher_->SetLog(log);
  watcher_->SetRescanInterval(options_.unwatchedRescanInterval);
  if (options_.watchLimitForTesting > 0) watcher_->SetWatchLimitForTesting(options_.watchLimitForTesting);
  for (auto [ext, id] : finder_.Settings().omittedExts) watcher_->IgnoredExtensions().SetAt(ext, 1);
  watchPaths_.Reload(app_.db);
  watcher_->SetPathMgr(&watchPaths_);
  // The watcher's reading thread keeps the priority the monitor started
  // with, so that it reads the kernel's queue while the work waits (an
  // overflow would cost a walk of every index path); it only reads and
  // hands on. The work itself runs at idle priority from here on.
  watcher_->StartReading();
  if (log && log->AppLogIsEnabled()) log->LogThreadPriority(platform::GetThreadPriority(), "AutoIndex start, ");
  if (!platform::SetThreadPriority(platform::THREAD_PRIORITY_IDLE) && log) log->LogThreadPriority_Error();

  if (options_.reindexAtStart) {
    reindexRequested_ = true;
    reindexFolders_.insert("");
  }
  StartWatching();
  loop_->SetTimer(kTimerId, std::chrono::milliseconds(kStartTimerMs));
  timerOn_ = true;
  loop_->SetTimer(kStatisticsTimerId, options_.statisticsInterval);
  if (view_) view_->ShowPathCounts(app_.paths->GetCount_IndexPaths(), app_.paths->GetCount_OmitFolders());
  if (log)
    log->AlwaysLog(StrFormat("AutoIndex: monitor started (priority %s, watching with %s)",
                             MonitorPriorityName(priority_), watcher_->BackendName().c_str()));
}

void CDlgIdxMonitor::StartWatching() {
  if (!watcher_ || stopping_) return;
  StopWatching();
  roots_ = finder_.GetRoots();
  watcher_->SetFilterFlags(1);
  size_t start = 0;
  while (start < roots_.size()) {
    size_t end = roots_.find_first_of(";,", start);
    if (end == std::string::npos) end = roots_.size();
    std::string root = roots_.substr(start, end - start);
    start = end + 1;
    if (root.empty()) continue;
    if (watcher_->IsWatchingDirectory(root)) watcher_->UnwatchDirectory(root);
    watcher_->WatchDirectory(root, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                       FILE_NOTIFY_CHANGE_LAST_WRITE,
                             handler_.get(), true);
  }
}

void CDlgIdxMonitor::StopWatching() {
  if (watcher_) watcher_->UnwatchAllDirectories();
}

// --- Messages ----------------------------------------------------------------------------

void CDlgIdxMonitor::DoOnMessage(const platform::Message& msg) {
  if (msg.id == kDelayedNotificationMessage) {
    if (watcher_) watcher_->DispatchNotifications();
    if (queue_.Queued() > 0) WakeTimer();
  } else if (msg.id == kViewCommandsMessage) {
    if (view_) view_->TakeCommands(*this);
  } else if (msg.id == platform::kTimerMessage && msg.wParam == kTimerId) {
    DoOnTimer();
  } else if (msg.id == platform::kTimerMessage && msg.wParam == kStatisticsTimerId) {
    DoUpdateStatistics();
  } else if (msg.id == msgExitNow_) {
    Stop();
  } else if (msg.id == msgReindex_) {
    if (msg.wParam == 0)
      Stop();
    else
      RequestReindex(static_cast<int>(msg.lParam));
  } else if (msg.id == msgPathsChange_) {
    DoReload(msg.wParam);
  }
}

void CDlgIdxMonitor::OnRescanNeeded(eWatchRescan why, const std::string& folder) {
  if (busy_) return;
  reindexRequested_ = true;
  // An overflow may have lost anything: every index path is walked again.
  reindexFolders_.insert(why == wrOverflow ? std::string() : folder);
  WakeTimer();
}

void CDlgIdxMonitor::WakeTimer() {
  if (timerOn_ || stopping_ || !loop_) return;
  loop_->SetTimer(kTimerId, TimerInterval(priority_));
  timerOn_ = true;
}

// --- The tick ------------------------------------------------------------------------------

void CDlgIdxMonitor::DoOnTimer() {
  if (view_) view_->TakeCommands(*this);
  if (view_) view_->ShowCounters(Counters());
  if (reloading_ || stopping_) return;
  loop_->KillTimer(kTimerId);
  timerOn_ = false;
  if (reindexRequested_)
    RunReindex();
  else if (enabled_)
    ApplyChanges();
  finder_.NotifyPaths_InsertDelete();
  // The indexer's background mode ends at normal priority: the monitor
  // goes back to idle.
  if (platform::GetThreadPriority() != platform::THREAD_PRIORITY_IDLE)
    platform::SetThreadPriority(platform::THREAD_PRIORITY_IDLE);
  // Disabled, changes are only counted: the next one wakes the timer again.
  if (reindexRequested_ || (enabled_ && queue_.Queued() > 0))
    WakeTimer();
  else if (view_)
    view_->ShowCounters(Counters());  // the numbers the monitor rests at
}

void CDlgIdxMonitor::ApplyChanges() {
  std::string statusText, statusFolders;
  for (;;) {
    // What the kernel reported up to now is queued before a change is taken:
    // the watcher's thread may lag behind (it runs at idle priority too),
    // and a change applied at a path that was renamed meanwhile would
    // delete the rows the rename keeps.
    if (watcher_ && queue_.Queued() > 0) watcher_->CatchUp();
    CFileChange change;
    if (!queue_.TakeReady(Clock::now(), MinimumAge(priority_), &change)) break;
    if (IsStatusKind(change.kind)) {
      ShowStatus(change, statusText, statusFolders);
      continue;
    }
    ShowStatus(CFileChange{}, statusText, statusFolders);  // flush
    const Clock::time_point start = Clock::now();
    std::string folderColumn;
    FfeResult result = DoApply(change, &folderColumn);
    app_.db->CommitTrans_Auto();
    const auto took = Clock::now() - start;
    ++applied_;
    DoReport(change, result, std::chrono::duration<double>(took).count(), folderColumn);
    if (std::chrono::duration_cast<std::chrono::milliseconds>(took).count() > 0) break;
  }
  ShowStatus(CFileChange{}, statusText, statusFolders);
}

// Consecutive status entries of one text are shown as one row listing their
// folders; a change without text flushes what was gathered.
void CDlgIdxMonitor::ShowStatus(const CFileChange& change, std::string& text, std::string& folders) {
  const std::string now = change.kind == 0 && change.path.empty() ? "" : ChangeKindText(change.kind);
  if (!text.empty() && (now != text || change.path.empty())) {
    DoRow(text, folders);
    text.clear();
    folders.clear();
  }
  if (now.empty() || change.kind == ckStopped) return;
  if (change.path.empty()) {
    DoRow(now, "");
    return;
  }
  text = now;
  folders += (folders.empty() ? "" : ", ") + change.path;
}

FfeResult CDlgIdxMonitor::DoApply(CFileChange& change, std::string* folderColumn) {
  if (change.files == 0 && (change.kind == ckFolderOp || change.name.empty()))
    return RescanFolder(change.path, folderColumn);
  if (change.kind == ckFileRename) return finder_.ReindexRename(core_, change.kind, change.name, change.oldPath);
  std::string folder = change.path;
  CFileHelper::EnsureTrailingBackSlash(folder);
  // Many files of one folder changed (an archive unpacked, a build): one
  // walk of the folder's files applies them all, the walk a reindex of the
  // folder makes.
  if (change.files > 0) {
    *folderColumn = folder + StrFormat("(%d Files)", change.files);
    core_.fileName.clear();
    return finder_.ReindexChild(core_, folder, false);
  }
  core_.fileName = change.name;
  FfeResult r = finder_.ReindexChild(core_, folder, true);
  core_.fileName.clear();
  return r;
}

// The stored folders directly below `folder` are compared with its
// subfolders on disk: a stored one that is gone loses its index (and that
// of everything below it), one on disk that is not stored is indexed.
FfeResult CDlgIdxMonitor::RescanFolder(const std::string& folderIn, std::string* folderColumn) {
  std::string folder = folderIn;
  CFileHelper::EnsureTrailingBackSlash(folder);
  MAdoDb& db = *app_.db;
  std::vector<std::string> stored;
  db.Prep_Reset();
  db.m_arReader.SelectRowsEx("SELECT Path FROM Path WHERE Path LIKE '" + QuotesDoubled(folder) + "%/'",
                             &stored);
  std::set<std::string> onDisk;
  std::vector<platform::DirEntry> entries;
  if (platform::ListFolderNames(folder, &entries).ok())
    for (const platform::DirEntry& e : entries)
      if (e.isFolder && !e.isSymlink) onDisk.insert(folder + e.name + "/");

  // Each stored folder below is looked at through the subfolder of
  // `folder` it lies in: a subfolder that is gone loses the index of
  // everything stored below it at once.
  std::vector<std::string> deleted;
  std::set<std::string> gone;
  for (const std::string& path : stored) {
    // LIKE also matches wildcard characters in the name and ignores case:
    // only true descendants count.
    if (!StartsWith(path, folder) || path.size() <= folder.size()) continue;
    const std::string child = path.substr(0, path.find('/', folder.size()) + 1);
    onDisk.erase(child);  // something below it is stored: it is known
    if (CFileHelper::DoesFolderExist(child) || !gone.insert(child).second) continue;
    const int before = finder_.Results().deleted;
    if (finder_.DeleteIndex_ByPath(child) && finder_.Results().deleted > before) deleted.push_back(child);
  }
  FfeResult result = ffeNone;
  for (const std::string& sub : onDisk) {
    core_.fileName.clear();
    FfeResult r = finder_.ReindexChild(core_, sub, true);
    db.CommitTrans_Auto();
    if (r == ffeDone) result = ffeDone;
    if (r == ffeCanceled || r == ffeFailed) return r;
  }
  if (!deleted.empty()) {
    result = ffeDone;
    *folderColumn = deleted.size() == 1 ? deleted.front()
                                        : folder + StrFormat("(%d Subfolders)", static_cast<int>(deleted.size()));
  }
  return result;
}

std::string CDlgIdxMonitor::CountersText(bool diag) {
  CFileFind_Results& r = finder_.Results();
  std::string text;
  if (r.added > 0) text += StrFormat("Add:%d ", r.added);
  if (r.deleted > 0) text += StrFormat("Delete:%d ", r.deleted);
  if (r.changed > 0) text += StrFormat("Edit:%d ", r.changed);
  r.added = r.deleted = r.changed = 0;
  if (text.empty() && diag) text = ": No Change";
  return text;
}

void CDlgIdxMonitor::DoReport(const CFileChange& change, FfeResult result, double seconds,
                             const std::string& folderColumn) {
  const bool diag = app_.settings && app_.settings->showSearchDiag;
  if (result == ffeNone && !diag) {
    CountersText(false);  // reset
    return;
  }
  const std::string counters = CountersText(diag);
  if (counters.empty() && !diag) return;
  std::string text = StrFormat("%s Seconds>", CFormatNumeric::Format_d(seconds, 3).c_str());
  if (result == ffeNone) text += "N/A";
  if (result == ffeCanceled) text += "Canceled";
  if (result == ffeFailed) text += "Failed";
  text += counters;
  std::string path = folderColumn.empty() ? change.path : folderColumn;
  std::string file = change.kind == ckFileRename ? LastComponent(change.name) : change.name;
  if (change.kind == ckFileRename || change.kind == ckFolderRename) {
    text += StrFormat("(Renamed: %s)", LastComponent(change.oldPath).c_str());
    if (change.kind == ckFolderRename) {
      path = change.name;
      CFileHelper::EnsureTrailingBackSlash(path);
      file.clear();
    }
  }
  if (diag) text += std::string(" (") + ChangeKindText(change.kind) + ")";
  DoRow(ChangeKindText(change.kind), path, file, text);
}

void CDlgIdxMonitor::DoRow(const std::string& action, const std::string& path, const std::string& file,
                          const std::string& result) {
  if (!view_) return;
  CActivityRow row{NowText(), action, path, file, result};
  view_->AddActivityRow(row);
}

// --- Reindex, reload, hourly -------------------------------------------------------------------

void CDlgIdxMonitor::RunReindex() {
  reindexRequested_ = false;
  std::set<std::string> folders;
  folders.swap(reindexFolders_);
  if (folders.count("")) folders = {""};
  busy_ = true;
  // Watching goes on meanwhile: a change elsewhere during the reindex of one
  // folder would otherwise never reach the index. What is reported waits in
  // the watcher's queue and is applied afterwards.
  for (const std::string& folder : folders) {
    if (stopping_) break;
    DoRow("Reindex.Start " + folder, "");
    CDlgProgress prog;
    prog.PreInit(0xffffff, 0xffffff, 16185078, 0xda0000, 0xff0000);
    prog.Init({.estimateThreshold = 8, .ellipsisPaths = true});
    prog.Display(pmMainLine, "Configuring...");
    finder_.Attach(&prog);
    AppServices app = app_;
    bool leave = false;
    app.requestExit = [&leave] { leave = true; };
    _ReindexDb(app, {.mode = rlNoLock,
                     .finder = &finder_,
                     .prog = &prog,
                     .folder = folder,
                     .monitor = true,
                     .refreshStatistics = options_.refreshStatistics});
    app_.db->CommitTrans_Auto();
    finder_.Detach_ProgMgr();
    CFileFind_Query query;
    query.deleteStale = true;
    finder_.SetQuery(query);
    DoRow("Reindex.Stop " + CountersText(false), "");
    if (leave || prog.ExitNow()) {
      if (app_.requestExit) app_.requestExit();
      Stop();
    }
  }
  busy_ = false;
}

void CDlgIdxMonitor::DoReload(int64_t wParam) {
  if (reloading_) return;
  reloading_ = true;
  StopWatching();
  int kind;
  if (wParam != 0) {
    finder_.Indexer().BufferFileTypes(true);
    finder_.Indexer().BufferFullTextExts(true);
    kind = ckReloadedExts;
  } else {
    finder_.ReloadPathMgr(app_.paths);
    watchPaths_.Reload(app_.db);
    kind = ckReloadedPaths;
  }
  // A change of the word splitting comes with this message too: files
  // indexed from now on get their words split the new way.
  const bool wordsChanged = finder_.Indexer().ReloadUnicodeWords();
  if (view_) view_->ShowPathCounts(app_.paths->GetCount_IndexPaths(), app_.paths->GetCount_OmitFolders());
  DoRow(ChangeKindText(kind), "");
  if (wordsChanged) DoRow(WordsSettingText(finder_.Indexer().UnicodeWords()), "");
  StartWatching();
  reloading_ = false;
}

// Runs on its own timer (hourly), so that an idle monitor, whose tick
// timer rests, keeps the statistics current too.
void CDlgIdxMonitor::DoUpdateStatistics() {
  if (!options_.updateStatistics || busy_ || reloading_ || stopping_) return;
  std::string text = options_.updateStatistics();
  if (!text.empty()) DoRow(text, "");
}
