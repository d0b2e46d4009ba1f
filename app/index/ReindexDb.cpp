// The reindex driver: the order of the phases around the folder walk.
#include "index/ReindexDb.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "db/AdoDb.h"
#include "db/Schema.h"
#include "db/SysSettings.h"
#include "finder/FileFind.h"
#include "index/ReindexRecords.h"
#include "log/LogMgr.h"
#include "paths/PathMgr.h"
#include "paths/PathText.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/NamedLock.h"
#include "platform/Processes.h"
#include "progress/DlgProgress.h"
#include "services/AppSettings.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/ProgramNames.h"

namespace {

using Clock = std::chrono::steady_clock;

// "Lookwise 5.6 - <what>": the name and the version cut to two parts.
std::string Title(const char* what) {
  std::string version = kAppVersion;
  size_t first = version.find('.');
  size_t second = first == std::string::npos ? first : version.find('.', first + 1);
  if (second != std::string::npos) version.resize(second);
  return StrFormat("%s %s - %s", kAppName, version.c_str(), what);
}

void ShowBox(const std::string& text, unsigned flags) { platform::ShowMessageBox(kAppName, "", text, flags); }

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One run of the driver: the state its steps share.
class CReindexRun {
 public:
  CReindexRun(AppServices& app, const ReindexRequest& request, MFileFind& finder, std::string folder)
      : app_(app),
        request_(request),
        finder_(finder),
        initial_(request.initial),
        folder_(std::move(folder)),
        fast_(request.fast),
        monitor_(request.monitor) {}

  // Steps 4 to 12 of a run that holds (or needs no) lock.
  bool Index(CDlgProgress* prog);
  // Cancel or failure of a walk: true when the run must stop.
  bool _DisplayStopMessage(FfeResult result);

  const std::string& Status() const { return status_; }
  ReindexEnd End() const { return end_; }
  CDlgProgress* Window() const { return prog_; }
  const std::string& Failure() const { return failure_; }

 private:
  bool DoPrepare(int& estimate);
  bool DoWalk(int estimate);
  void DoClean();
  // The folder asked for is one root as it stands; only the joined list of
  // the index paths' roots is split.
  std::vector<std::string> Roots() const {
    return folder_.empty() ? MFileFind::SplitRoots(finder_.GetRoots()) : std::vector<std::string>{folder_};
  }
  int DbSetting(int id, int def) const { return app_.dbSettings ? app_.dbSettings->Get(id, def) : def; }

  AppServices& app_;
  const ReindexRequest& request_;
  MFileFind& finder_;
  CDlgProgress* prog_ = nullptr;
  const bool initial_;
  const std::string folder_;
  const bool fast_;
  const bool monitor_;
  CMapStrToInt offline_{17};
  std::string status_;
  std::string failure_;  // the engine's words, when the run failed on the database
  ReindexEnd end_ = ReindexEnd::kFailed;
  std::time_t startTime_ = 0;
  Clock::time_point startTick_;
  int indexedCount_ = 0;
  bool walkFailed_ = false;
};

bool CReindexRun::_DisplayStopMessage(FfeResult result) {
  if (!prog_) {
    ShowBox("Error: in _DisplayStopMessage pProgMgr is NULL.", platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  if (result == ffeCanceled) {
    status_ = "Indexing Canceled";
    end_ = ReindexEnd::kCanceled;
    prog_->Stop(esFailed, status_, false);
    if (!prog_->ExitNow() && !monitor_)
      ShowBox("Indexing of your computer was canceled.\r\nWhen time permits, please [Reindex] to complete the "
              "indexing.\t\t\t",
              platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL);
  } else if (result == ffeFailed) {
    status_ = "Indexing Failed";
    end_ = ReindexEnd::kFailed;
    walkFailed_ = true;
    if (app_.db->HasFatalError()) failure_ = app_.db->GetFatalError();
    prog_->Stop(esFailed, status_, false);
    ShowBox("Indexing of your computer has failed.\t\t\t", platform::MB_OK | platform::MB_SYSTEMMODAL);
  } else {
    return false;
  }
  app_.db->RollbackTrans_Auto();
  return true;
}

bool CReindexRun::Index(CDlgProgress* prog) {
  prog_ = prog;
  finder_.ReloadPathMgr(app_.paths);
  if (!prog_) {
    ShowBox("Error: in _ReindexDb pProgMgr is NULL.", platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  startTime_ = std::time(nullptr);
  startTick_ = Clock::now();
  finder_.Results().ResetCounters();

  if (finder_.GetRoots().empty()) {
    ShowBox("One or more Paths must be added before indexing.", platform::MB_OK | platform::MB_ICONWARNING);
    prog_->Stop(esFailed, "", false);
    end_ = ReindexEnd::kNoPaths;
    return false;
  }

  bool result = false;
  int estimate = 0;
  if (DoPrepare(estimate)) {
    if (!folder_.empty() && app_.paths && app_.paths->DetermineOp(folder_) == pmSkip) {
      ShowBox("The requested path (and all children paths) are currently Omitted from the index.",
              platform::MB_OK | platform::MB_ICONINFORMATION);
      status_ = "No indexing was done.";
      end_ = ReindexEnd::kOmitted;
    } else {
      result = DoWalk(estimate);
    }
  }
  DoClean();
  return result;
}

// Purge, estimate and the indexer's run mode. False when the sizing walk was
// stopped.
bool CReindexRun::DoPrepare(int& estimate) {
  MAdoDb& db = *app_.db;
  CFullTextIndexer& indexer = finder_.Indexer();
  indexer.BufferFullTextExts(false);
  finder_.DeleteIndex_ByPath_OptPre(folder_);
  if (DbSetting(schema::kSetPurgeNoSearch, 0) != 0)
    finder_.Results().deleted += ReindexPurgeNoSearch(db, finder_, folder_);

  prog_->Display(pmTitle, Title("Preparing..."));
  prog_->Display(pmMainLine, "Preparing Index...");

  const bool autoIndex = app_.settings && app_.settings->autoIndex;
  if (!initial_ && autoIndex && monitor_) {
    const int rows = db.QueryRowCt("Uri");
    estimate = rows + rows / 12;
    finder_.Settings().showProgress = true;
  } else {
    finder_.Settings().showProgress = true;
    finder_.Settings().indexMode = 1;
    CFileFind_Query sizing;
    sizing.expected = -1;
    FfeResult r = finder_.SearchDrives(Roots(), sizing, offline_);
    if (_DisplayStopMessage(r)) return false;
    estimate = static_cast<int>(finder_.Results().entriesProcessed);
  }
  indexer.PrepareReindex(initial_, app_.settings && app_.settings->showSearchDiag);
  return true;
}

bool CReindexRun::DoWalk(int estimate) {
  int maxKb = DbSetting(schema::kSetDefaultMaxSizeKb, 2048);
  if (maxKb <= 0) maxKb = 2048;
  finder_.StartReindex(maxKb, prog_, app_.settings && app_.settings->logFilenames, fast_,
                       DbSetting(schema::kSetPurgeNoSearch, 0) == 1);
  prog_->Display(pmTitle, StrFormat("%s %s Files...  %s", Title("Indexing").c_str(),
                                    CFormatNumeric::Format_i(estimate).c_str(), ""));
  prog_->Display(pmMainLine, "Calculating Time remaining...");

  CFileFind_Query query;
  query.expected = folder_.empty() ? estimate + estimate / 12 : estimate;
  query.deleteStale = true;
  FfeResult r = finder_.SearchDrives(Roots(), query, offline_);
  if (_DisplayStopMessage(r)) return false;
  if (folder_.empty()) prog_->ShowCancelButton(0);
  status_ = "Indexing Successfully Completed";
  end_ = ReindexEnd::kCompleted;
  indexedCount_ = static_cast<int>(finder_.Results().entriesProcessed);
  return true;
}

void CReindexRun::DoClean() {
  prog_->Display(pmTitle, Title("Cleaning..."));
  // A walk that failed did not visit what it did not reach: nothing is
  // deleted for it.
  if (!walkFailed_) finder_.DeleteIndex_ByPath_OptPost(offline_);
  finder_.NotifyPaths_InsertDelete();
  if (request_.runsInstall) return;

  MAdoDb& db = *app_.db;
  if (db.HasFatalError()) {
    if (failure_.empty()) failure_ = db.GetFatalError();
    if (status_.empty() || end_ == ReindexEnd::kCompleted) {
      status_ = "Indexing Failed";
      end_ = ReindexEnd::kFailed;
    }
    // A damaged database takes nothing more. A lost server connection is
    // opened once more, so that the failure can still be recorded.
    if (db.IsDamaged()) {
      if (app_.log) app_.log->AlwaysLog("Indexing Failed: " + failure_);
      return;
    }
    if (db.Dialect().ReopensLostConnection()) db.CloseReOpenConn();
  }
  indexedCount_ = db.QueryRowCt("Uri");
  const CFileFind_Results& r = finder_.Results();
  if (request_.reloadWordUsage) request_.reloadWordUsage();
  if (r.added + r.deleted + r.changed > 1 && request_.refreshStatistics) request_.refreshStatistics(prog_);

  CReindexRecord record;
  record.startTime = startTime_;
  record.elapsedMs = static_cast<int>(MsSince(startTick_));
  record.folder = folder_;
  record.status = status_;
  record.fast = fast_;
  record.indexedCount = indexedCount_;
  record.failure = failure_;
  WriteReindexRecords(db, app_.log, finder_, record);

  if (folder_.empty() && !initial_ && app_.dbSettings) app_.dbSettings->Load(db);
}

// A one-shot reindex (not the monitor) holds this lock from before it tries
// the indexing lock until after it released it. A second one sees it held
// and waits for its turn instead of handing its request to a process that
// does not listen for requests; the monitor, which holds only the indexing
// lock, gets requests by message.
std::string OneShotLockName() { return std::string(kIndexingLock) + "-Reindex"; }

std::unique_ptr<platform::NamedLock> WaitForOneShotTurn(CLogMgr* log) {
  auto lock = platform::NamedLock::TryTake(OneShotLockName());
  if (lock) return lock;
  const std::string line = "Another reindex is running; this one waits for it to finish...";
  std::fprintf(stderr, "%s: %s\n", kExeName, line.c_str());
  if (log) log->AlwaysLog(line);
  while (!(lock = platform::NamedLock::TryTake(OneShotLockName())))
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (log) log->AlwaysLog("The other reindex finished; this one starts");
  return lock;
}

}  // namespace

bool _ReindexDb(AppServices& app, const ReindexRequest& request) {
  const Clock::time_point start = Clock::now();
  const int mode = request.mode;
  MFileFind* finder = request.finder;
  CDlgProgress* prog = request.prog;
  const bool monitor = request.monitor;
  const std::function<void(bool)>& hideWindow = request.hideWindow;
  ReindexEnd* end = request.end;
  // A folder is taken as given: blanks at either end belong to its name.
  std::string where = request.folder;
  if (!where.empty()) CFileHelper::EnsureTrailingBackSlash(where);

  // Another one-shot reindex runs: this one waits for it.
  std::unique_ptr<platform::NamedLock> oneShot;
  if (!monitor && mode == rlTakeLock) oneShot = WaitForOneShotTurn(app.log);

  // Another process indexes (the monitor): it is asked to do this one too.
  if (!monitor && (mode == rlHandOver || (mode == rlTakeLock && !(app.locks && app.locks->TakeIndexing())))) {
    const int pathId = where.empty() ? 0 : ReindexPathIdForHandOver(*app.db, where);
    platform::BroadcastMessage(kMsgReindex, 1, pathId);
    if (end) *end = ReindexEnd::kHandedOver;
    return false;
  }

  if (hideWindow) hideWindow(false);
  std::unique_ptr<CDlgProgress> ownWindow;
  if (!prog) {
    ownWindow = std::make_unique<CDlgProgress>();
    ownWindow->PreInit(0xffffff, 0xffffff, 16185078, 0xda0000, 0xff0000);
    ownWindow->Init({.estimateThreshold = 17, .extraSwitch = true});
    ownWindow->SetProgInc(8);
    prog = ownWindow.get();
  }
  finder->Attach(prog);

  const int priority = platform::GetThreadPriority();
  CLogMgr* log = app.log;
  const bool appLog = log && log->AppLogIsEnabled();
  if (appLog) log->LogThreadPriority(priority, "Before reindex, ");
  if (!platform::SetThreadPriority(platform::THREAD_PRIORITY_IDLE) && log) log->LogThreadPriority_Error();
  if (appLog) log->LogThreadPriority(platform::GetThreadPriority(), "During reindex, ");

  CReindexRun run(app, request, *finder, where);
  const bool result = run.Index(prog);

  if (!monitor && app.locks) app.locks->ReleaseIndexing();
  finder->ShowTimings();
  if (!monitor) {
    if (!platform::SetThreadPriority(priority) && log) log->LogThreadPriority_Error();
    if (appLog) log->LogThreadPriority(platform::GetThreadPriority(), "After reindex, ");
  }

  if (result && request.finishCompleted) prog->Stop(esSucceeded, "Completed", false);
  if (log)
    log->AlwaysLog(StrFormat("Fti Data Written (Dur=%s seconds)",
                             CFormatNumeric::Format_d(static_cast<double>(MsSince(start)) * 0.001, 3).c_str()));
  if (prog->ExitNow() && app.requestExit) app.requestExit();
  finder->Attach(nullptr);
  ownWindow.reset();
  if (hideWindow) hideWindow(true);
  if (end) *end = run.End();
  if (request.failure) *request.failure = run.Failure();
  return result;
}
