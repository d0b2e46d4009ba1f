// Keeping the index lean. An index rewritten file by file grows and
// fragments; the compaction removes word counts whose file is gone, writes
// the embedded database file afresh, refreshes the optimiser statistics
// and recomputes the statistics texts shown to the user (SysSetting
// 1000-1007). The embedded file cannot be replaced while another process
// has it open, so the compaction first asks every other instance to exit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "services/AppServices.h"
#include "util/Status.h"
#include "platform/WaitHelper.h"

class CDlgProgress;
class CFullTextIndexer;
class CLogMgr;
class MAdoDb;
namespace lwdb {
class Backend;
}

// How a compaction runs, beside what it borrows from the application (the
// database, the log, the program folder and "AutoIndex" of the settings, and
// the program file, started again with "/AutoIndex" when a monitor ran).
struct CompactOptions {
  // The application's indexer, for the partition list and the cleaning;
  // null: the compaction makes one of its own on the database.
  CFullTextIndexer* indexer = nullptr;
  int waitMs = kOtherInstancesExitWaitMs;  // how long the other instances get to exit
};

class CDbCompact {
 public:
  // The file that is compacted, whatever the connection names.
  static constexpr const char* kDbFileName = "LwFs40.sdf";

  explicit CDbCompact(const AppServices& app, CompactOptions options = {});
  ~CDbCompact();
  CDbCompact(const CDbCompact&) = delete;
  CDbCompact& operator=(const CDbCompact&) = delete;

  // The whole compaction. `prog` null: a window is made for it here.
  // `showResult`: the closing message (and the failure boxes of the file
  // compaction). `skipCleaning`: neither orphan cleaning nor statistics
  // texts. 0 without a log or database object, else 1, whatever the phases
  // did (each failure is logged).
  int Compact(CDlgProgress* prog, bool showResult, bool skipCleaning);

  // Writes a fresh copy of DBPath + "LwFs40.sdf" and puts it in place of the
  // file (embedded engine only). The file must not be open in this process.
  // `testForm`: the installer's trial, which never stops or restarts the
  // monitor. `showMessages`: failures are shown as well as logged. A
  // failure says why the file was not replaced.
  [[nodiscard]] util::Status CompactFile(CDlgProgress* prog, bool testForm, bool showMessages);
  // CompactFile; true when the file was replaced.
  bool CompactSQLCE(CDlgProgress* prog, bool testForm, bool showMessages) {
    return CompactFile(prog, testForm, showMessages).ok();
  }
  // CompactFile around the application's own connection: closed before,
  // opened again with the same connection string after. `reopened` tells
  // whether the reopen worked (without it nothing more can be done).
  [[nodiscard]] util::Status CompactFileReopen(CDlgProgress* prog, bool testForm, bool showMessages,
                                               bool* reopened);

  // The optimiser statistics that changed (with `force`: of every table
  // with rows), with an IndexHistory row when any was updated. Nothing on
  // the server engine. The summary line; "" with `quiet` when nothing was
  // updated, and on the server.
  std::string UpdateStatistics(CDlgProgress* prog, bool force, bool quiet);
  // SysSetting 1000-1007 and IndexInfo.LastStatsCalculate.
  void RefreshStatisticsTexts(CDlgProgress* prog);
  // Size in kilobytes: of the database file on the embedded engine, as the
  // server reports it otherwise.
  double GetDatabaseSize();

  // Results of the last Compact: sizes as people read them (" 1.50 MB")
  // and the count rows the cleaning removed.
  const std::string& NewSize() const { return newSize_; }
  const std::string& SizeReduction() const { return sizeReduction_; }
  int RowsRemoved() const { return rowsRemoved_; }

  std::string DbFile() const { return app_.DbPath() + kDbFileName; }
  std::string TempFile() const { return DbFile() + ".tmp"; }

 private:
  void DoLog(const std::string& text);
  void PostExitNow(CDlgProgress* prog);
  bool CompactCopy(lwdb::Backend& engine, const std::string& file, const std::string& temp, std::string* failure,
                    bool* inUse);
  util::Status PutCopyInPlace(const std::string& file, const std::string& temp, bool showMessages);
  // Logs a failure (and shows it with `showMessages`) and returns it.
  util::Status DoFailed(const std::string& text, bool showMessages);
  void RestartMonitor();
  void DoStage(CDlgProgress* prog, const char* caption, int percent, int bound);
  int64_t TotalSizeMb();

  AppServices app_;
  CompactOptions options_;
  std::unique_ptr<CFullTextIndexer> ownIndexer_;
  std::string newSize_;
  std::string sizeReduction_;
  int rowsRemoved_ = 0;
};
