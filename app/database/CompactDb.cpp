// The compaction in its four phases: cleaning, the fresh copy of the file,
// the optimiser statistics and the statistics texts.
#include "database/CompactDb.h"

#include <chrono>
#include <thread>

#include "db/AdoDb.h"
#include "fulltext/FullTextIndexer.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/WaitHelper.h"
#include "progress/DlgProgress.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/ProgramNames.h"

namespace {

constexpr const char* kTitle = "Lookwise 5.6 - Compacting Database...";

// The window a compaction makes for itself.
void OpenWindow(CDlgProgress& prog) {
  prog.PreInit(0xffffff, 0xffffff, 16185078, 0xda0000, 0xff0000);
  prog.Init(ProgressOptions{});
}

// A window closed by Stop needs its thread to end before it can open again.
bool ReopenWindow(CDlgProgress& prog) {
  for (int tries = 0; tries < 200; ++tries) {
    if (prog.Init(ProgressOptions{})) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

CDbCompact::CDbCompact(const AppServices& app, CompactOptions options) : app_(app), options_(options) {
  if (!options_.indexer && app_.db) {
    ownIndexer_ = std::make_unique<CFullTextIndexer>();
    ownIndexer_->Init(app_.db, app_.log);
    options_.indexer = ownIndexer_.get();
  }
}

CDbCompact::~CDbCompact() = default;

void CDbCompact::DoLog(const std::string& text) {
  if (app_.log) app_.log->AlwaysLog(text);
}

// The exit message reaches every window of the program, this process's own
// progress window included, which would close and report that the user
// asked to leave. An open window is therefore closed first and opened again
// once the message is out.
void CDbCompact::PostExitNow(CDlgProgress* prog) {
  const bool reopen = prog && prog->IsCreated();
  if (reopen) prog->Stop(esSucceeded, "", true);
  if (!platform::BroadcastMessage(kMsgExitNow, 0, 0)) DoLog(std::string("  cannot post ") + kMsgExitNow);
  if (reopen && ReopenWindow(*prog)) prog->Display(pmTitle, kTitle);
}

double CDbCompact::GetDatabaseSize() {
  if (!app_.db) return 0;
  if (app_.db->Dialect().EmbeddedFile() || !app_.db->IsOpen()) {
    // Changes not yet moved into the file wait in its write-ahead log.
    int64_t bytes = 0, logBytes = 0;
    if (!CFileHelper::GetFileSize(DbFile(), bytes)) return 0;
    if (CFileHelper::GetFileSize(DbFile() + "-wal", logBytes)) bytes += logBytes;
    return static_cast<double>(bytes) / 1024.0;
  }
  double kb = 0;
  return app_.db->GetDbSize_d(kb) ? kb : 0;
}

int CDbCompact::Compact(CDlgProgress* prog, bool showResult, bool skipCleaning) {
  if (!app_.log) return 0;
  if (!app_.db) {
    DoLog("Compact failed to start: m_pDatabase not set.");
    return 0;
  }
  DoLog("Compact Start");
  rowsRemoved_ = 0;
  const double sizeBefore = GetDatabaseSize();

  // Other processes close their windows, so that nothing holds the file.
  PostExitNow(prog);

  std::unique_ptr<CDlgProgress> ownWindow;
  if (!prog) {
    ownWindow = std::make_unique<CDlgProgress>();
    OpenWindow(*ownWindow);
    prog = ownWindow.get();
  }
  prog->Display(pmTitle, kTitle);
  DoLog("  Waiting for exclusive DB access");
  CWaitHelper().WaitForOneInstance(kExeName, options_.waitMs);

  DoLog("  *** Phase 1: Cleaning ***");
  prog->Display("Phase 1: Cleaning");
  bool canceled = false;
  bool failed = false;
  if (skipCleaning) {
    DoLog("  <skipped>");
  } else if (!options_.indexer->Delete_FtsWordCount_Orphans(prog, false, rowsRemoved_)) {
    DoLog("Compact early exit / canceled by user");
    canceled = true;
  }

  if (!canceled) {
    DoLog("  *** Phase 2: Compacting ***");
    prog->Display("Phase 2: Compacting");
    prog->ShowCancelButton(0);
    bool reopened = true;
    if (app_.db->Dialect().EmbeddedFile()) {
      // A file that could not be compacted (in use, full disk, ...) is not
      // reported as compacted; the failure was shown already.
      if (!CompactFileReopen(prog, false, showResult, &reopened).ok()) failed = true;
    } else if (showResult) {
      platform::ShowMessageBox(kAppName, "", "This version of Lookwise can only Compact a SQLCE database",
                               platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    if (reopened) {
      DoLog("  *** Phase 3: Updating Stats ***");
      prog->Display("Phase 3: Updating Stats");
      UpdateStatistics(prog, true, false);
      if (!skipCleaning) {
        DoLog("  *** Phase 4: Updating Counts ***");
        prog->Display("Phase 4: Updating Counts");
        RefreshStatisticsTexts(prog);
      }
    }
  }

  const double sizeAfter = GetDatabaseSize();
  newSize_ = CFormatNumeric::SmartSize(sizeAfter);
  sizeReduction_ = CFormatNumeric::SmartSize(sizeBefore - sizeAfter);
  DoLog(StrFormat("Compact Complete (New size: %s, Size reduction: %s, Row reduction: %d)", newSize_.c_str(),
                 sizeReduction_.c_str(), rowsRemoved_));
  app_.log->Flush();
  if (failed || canceled) {
    prog->Stop(esFailed, failed ? "Compact Database failed." : "Canceled", false);
    return 0;
  }
  prog->Stop(esSucceeded, "Completed", false);
  if (showResult)
    platform::ShowMessageBox(kAppName, "", "Compact Database successfully completed.",
                             platform::MB_OK | platform::MB_ICONINFORMATION);
  return 1;
}

util::Status CDbCompact::CompactFileReopen(CDlgProgress* prog, bool testForm, bool showMessages, bool* reopened) {
  // Passwords are masked in the remembered string; the embedded engine has
  // none.
  std::string conn;
  app_.db->GetConString(conn);
  app_.db->CloseConn();
  util::Status compacted = CompactFile(prog, testForm, showMessages);
  *reopened = app_.db->OpenConn(conn);
  if (!*reopened) DoLog("  CompactSQLCE> reopen Conn Fail");
  return compacted;
}
