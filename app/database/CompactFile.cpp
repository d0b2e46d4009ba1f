// The fresh copy of the embedded database file. The engine writes a
// compact copy of the whole database next to it (VACUUM INTO) and the copy
// is renamed over the file. A connection of its own holds the file
// exclusively from before the copy until after the rename, so no other
// process can write to the old file meanwhile and lose its changes; one
// that has the file open makes the compaction fail as "in use" instead.
#include <chrono>
#include <filesystem>
#include <system_error>

#include "database/CompactDb.h"
#include "db/Backend.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/FileSync.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/WaitHelper.h"
#include "services/AppSettings.h"
#include "progress/DlgProgress.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

namespace fs = std::filesystem;

// How long the compaction waits for a lock on the file before it counts as
// in use by another process.
constexpr int kLockWaitMs = 2000;

// SQLite's primary result codes for a file another connection holds.
bool IsInUse(const util::Status& failure) {
  const int primary = lwdb::EngineFailureOf(failure).code & 0xff;
  return primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */;
}

// The engine's error record as the log and the box show it.
std::string ErrorRecord(const util::Status& failure) {
  const int code = lwdb::EngineFailureOf(failure).code;
  if (failure.message().empty())
    return StrFormat("Unknown SSCE_M error: %d, see sqlce_err.h for details", code);
  return StrFormat("%d %s\r\n", code, failure.message().c_str());
}

std::string InUseText(const std::string& file) {
  return "Database is in-use and cannot be compacted.  Manually close Lookwise VozuDidediv and search screens "
         "before trying again.\r\n\r\n(Database=" + file + ")";
}

std::string DataSource(const std::string& path) { return "Data Source=\"" + path + "\""; }

}  // namespace

util::Status CDbCompact::DoFailed(const std::string& text, bool showMessages) {
  DoLog(" failure=" + text);
  if (showMessages) platform::ShowMessageBox(kAppName, "", text, platform::MB_OK | platform::MB_ICONERROR);
  return util::Status::IoError(text);
}

util::Status CDbCompact::CompactFile(CDlgProgress* prog, bool testForm, bool showMessages) {
  const auto start = std::chrono::steady_clock::now();

  // The monitor holds the file open; it is asked to exit now and started
  // again at the end.
  const bool restartMonitor = showMessages && app_.settings && app_.settings->autoIndex && !testForm;
  if (restartMonitor) {
    PostExitNow(prog);
    CWaitHelper().WaitForOneInstance(kExeName, options_.waitMs);
  }

  const std::string file = DbFile();
  const std::string temp = TempFile();
  std::error_code ec;
  if (fs::symlink_status(temp, ec).type() != fs::file_type::not_found && !fs::remove(temp, ec)) {
    DoLog("> Aborted, failed: DeleteFile(" + temp + ")");
    // A monitor stopped for the compaction comes back all the same.
    if (restartMonitor) RestartMonitor();
    return util::Status::IoError("DeleteFile(" + temp + ")");
  }

  DoLog("  CompactSQLCE(" + DataSource(file) + "," + DataSource(temp) + ")");
  if (prog) {
    prog->Display(pmTitle, "Lookwise 5.6 - Compacting Database...");
    prog->Display("Please Wait....");
  }

  util::Status status;
  if (!CFileHelper::DoesFileExist(file)) {
    status = DoFailed("The database file does not exist.\r\n\r\n(Database=" + file + ")", showMessages);
    status = util::Status::NotFound(status.message());
  } else {
    // The engine connection is released only after the rename: until then
    // nobody else can open the old file for writing.
    std::unique_ptr<lwdb::Backend> engine = lwdb::MakeSqliteBackend();
    std::string failure;
    bool inUse = false;
    if (!CompactCopy(*engine, file, temp, &failure, &inUse)) {
      status = DoFailed(inUse ? InUseText(file) : failure, showMessages);
      if (inUse) status = util::Status::Busy(status.message());
      fs::remove(temp, ec);  // a half-written copy
    } else if (!CFileHelper::DoesFileExist(temp)) {
      status = util::Status::IoError("missing file=" + temp);
      DoLog(" failure: missing file=" + temp);
    } else {
      status = PutCopyInPlace(file, temp, showMessages);
    }
    engine->Close();
  }

  if (restartMonitor) RestartMonitor();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  DoLog(StrFormat("%s Complete (Dur=%s seconds)", "  CompactSQLCE", StrFormat("%0.3f", secs).c_str()));
  return status;
}

void CDbCompact::RestartMonitor() {
  if (!platform::StartProcess(app_.programFile, {"/AutoIndex"}))
    DoLog("  CompactSQLCE cannot start " + app_.programFile + " /AutoIndex");
}

bool CDbCompact::CompactCopy(lwdb::Backend& engine, const std::string& file, const std::string& temp,
                              std::string* failure, bool* inUse) {
  lwdb::ConnectSpec target;
  target.type = 2;
  target.file = file;
  target.busyTimeoutMs = kLockWaitMs;
  auto failed = [&](const util::Status& err) {
    *inUse = IsInUse(err);
    *failure = ErrorRecord(err);
    return false;
  };
  if (util::Status opened = engine.Open(target); !opened.ok()) return failed(opened);
  // Leaving the write-ahead log takes the only connection to the file, so
  // it fails while another process has the file open; the exclusive lock
  // taken next is kept until the engine connection closes.
  for (const char* sql : {"PRAGMA journal_mode=DELETE", "PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE", "COMMIT"})
    if (auto ran = engine.Exec(sql, {}); !ran.ok()) return failed(ran.status());
  std::string mode;
  util::StatusOr<std::unique_ptr<lwdb::Cursor>> rows = engine.Query("PRAGMA journal_mode", {});
  if (!rows.ok()) return failed(rows.status());
  util::StatusOr<bool> row = (*rows)->Next();
  if (row.ok() && *row) (*rows)->GetText(0, &mode);
  rows.value().reset();
  if (mode != "delete") {
    *inUse = true;
    return false;
  }
  if (auto ran = engine.Exec("VACUUM INTO ?", {lwdb::DbValue::Text(temp)}); !ran.ok()) return failed(ran.status());
  return true;
}

util::Status CDbCompact::PutCopyInPlace(const std::string& file, const std::string& temp, bool showMessages) {
  // A write-ahead log or journal left beside the file would be played into
  // the new copy and damage it.
  std::error_code ec;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string side = file + suffix;
    if (fs::symlink_status(side, ec).type() != fs::file_type::not_found && !fs::remove(side, ec)) {
      DoLog(" failure: DeleteFile(" + side + ")");
      return util::Status::IoError("DeleteFile(" + side + ")");
    }
  }
  // The copy is made with the default permissions; an index kept private
  // stays private.
  fs::permissions(temp, fs::status(file, ec).permissions(), fs::perm_options::replace, ec);
  // The copy's data and its name are on the disk before it replaces the
  // index: a crash right after the rename must not leave a name without data.
  const std::string folder = fs::path(file).parent_path().string();
  util::Status synced = platform::SyncFile(temp);
  if (synced.ok()) synced = platform::SyncFolder(folder);
  if (!synced.ok()) {
    DoLog(" failure: " + synced.message());
    return util::Status::IoError(synced.message());
  }
  // One rename replaces the file, so there is no moment without it.
  fs::rename(temp, file, ec);
  if (ec) {
    DoLog(" failure: MoveFile(" + temp + "," + file + ")");
    if (showMessages)
      platform::ShowMessageBox(kAppName, "",
                               "Your database is locked and cannot be restored. If open, close this file. "
                               "Otherwise reboot your computer.",
                               platform::MB_OK | platform::MB_ICONERROR);
    return util::Status::Busy("MoveFile(" + temp + "," + file + ")");
  }
  if (util::Status again = platform::SyncFolder(folder); !again.ok()) DoLog(" " + again.message());
  DoLog(" Success");
  return util::Status::OK();
}
