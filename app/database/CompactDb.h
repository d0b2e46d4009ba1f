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

#include "platform/WaitHelper.h"

class CDlgProgress;
class CFullTextIndexer;
class CLogMgr;
class MAdoDb;
namespace lwdb {
class Backend;
}

// What a compaction borrows from the application object.
struct CCompactApp {
  MAdoDb* db = nullptr;
  CLogMgr* log = nullptr;
  // The application's indexer, for the partition list and the cleaning;
  // null: the compaction makes one of its own on `db`.
  CFullTextIndexer* indexer = nullptr;
  std::string dbPath;        // the program folder, ending in "/"
  bool autoIndex = false;    // "AutoIndex": a monitor runs and is restarted afterwards
  std::string programFile;   // the program started again with "/AutoIndex"
  int waitMs = kOtherInstancesExitWaitMs;        // how long the other instances get to exit
};

class CDbCompact {
 public:
  // The file that is compacted, whatever the connection names.
  static constexpr const char* kDbFileName = "LwFs40.sdf";

  explicit CDbCompact(CCompactApp app);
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
  // monitor. `showMessages`: failures are shown as well as logged. False
  // when the file was not replaced; LastError() says why.
  bool CompactSQLCE(CDlgProgress* prog, bool testForm, bool showMessages);
  // CompactSQLCE around the application's own connection: closed before,
  // opened again with the same connection string after. `reopened` tells
  // whether the reopen worked (without it nothing more can be done).
  bool CompactFileReopen(CDlgProgress* prog, bool testForm, bool showMessages, bool* reopened);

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
  // Why the last CompactSQLCE failed ("" after a success).
  const std::string& LastError() const { return lastError_; }

  std::string DbFile() const { return app_.dbPath + kDbFileName; }
  std::string TempFile() const { return DbFile() + ".tmp"; }

 private:
  void _Log(const std::string& text);
  void _PostExitNow(CDlgProgress* prog);
  bool _CompactCopy(lwdb::Backend& engine, const std::string& file, const std::string& temp, std::string* failure,
                    bool* inUse);
  bool _PutCopyInPlace(const std::string& file, const std::string& temp, bool showMessages);
  void _Failed(const std::string& text, bool showMessages);
  void _RestartMonitor();
  void _Stage(CDlgProgress* prog, const char* caption, int percent, int bound);
  int64_t _TotalSizeMb();

  CCompactApp app_;
  std::unique_ptr<CFullTextIndexer> ownIndexer_;
  std::string newSize_;
  std::string sizeReduction_;
  int rowsRemoved_ = 0;
  std::string lastError_;
};
