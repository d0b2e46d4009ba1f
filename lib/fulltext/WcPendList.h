// The pending word-count rows of one partition table (ftsWordCount_a ...
// ftsWordCount_z, ftsWordCount_0). New rows wait here, up to 65,536 of them,
// and are written together in word order, in one transaction: through a
// kept-open insert on the embedded engine, as ten-row procedure calls on the
// server. A full list writes itself when the next row arrives, or, when it
// was given a folder for runs, sets its rows aside there as a sorted run
// (WcPendRuns) and writes them with the rest at the next Apply.
//
// The size is what keeps a large index fast: each row also goes into the
// table's word index at a place that has nothing to do with the rows before
// it, so a list of a few thousand rows changes nearly one index page per
// row once the index is large. Many rows in word order share pages, and
// each page is written once for all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/AdoRec.h"

class CDlgProgress;
class CLogMgr;
class MAdoDb;
class WcPendRuns;

// One pending row.
struct CPEND {
  int32_t WordID = 0;
  int32_t FileID = 0;
  int32_t UseCt = 0;
};

class CwcPendList {
 public:
  static constexpr int kRows = 65536;
  // Runs a list sets aside at most; a full list holding this many writes
  // everything instead.
  static constexpr int kMaxRuns = 256;
  // Rows per call of the server's spInsertWc10_<c>.
  static constexpr int kServerBatch = 10;

  CwcPendList();
  // Pending rows are dropped, not written.
  ~CwcPendList();
  CwcPendList(const CwcPendList&) = delete;
  CwcPendList& operator=(const CwcPendList&) = delete;

  // Takes the partition character, database and log and allocates the row
  // array; does nothing when the array is already there.
  void Alloc(char partition, MAdoDb* db, CLogMgr* log);
  bool IsAllocated() const { return allocated_; }
  // A new database or log for a list already allocated.
  void SetDb(MAdoDb* db, CLogMgr* log) {
    db_ = db;
    log_ = log;
    rs_.Close();
  }
  // From now on a full list sets its rows aside as a sorted run in a
  // scratch file in `folder` ("": it writes them, as at first). Rows already
  // set aside are dropped.
  void SetRunFolder(const std::string& folder);

  // Appends a row; a list that already holds kRows rows in memory is set
  // aside as a run first, or written when it has no folder for runs.
  void Add(int wordId, int fileId, int useCt);
  // Writes every pending row, those set aside too, in word order, then
  // empties the list.
  // `prog` (may be null) shows "Writing Data: <c>". Without a database the
  // rows are dropped. False when a row or the commit failed.
  bool Apply(CDlgProgress* prog);
  // Whether a write failed since the last call (also a write made by Add
  // when the list was full); clears the mark.
  bool TakeFailed() {
    const bool failed = failed_;
    failed_ = false;
    return failed;
  }
  // Drops the pending rows without writing them.
  void Reset_Last();
  // Closes the kept-open insert; the next write opens it again.
  void CloseRs() { rs_.Close(); }

  // Pending rows, those set aside included.
  int64_t GetCount() const;
  // Pending rows in memory.
  int GetMemoryCount() const { return last_ + 1; }
  char GetPartition() const { return partition_; }
  const std::string& GetTableName() const { return table_; }
  const CPEND& GetRow(int i) const { return rows_[i]; }
  // Whether a pending row belongs to the file.
  bool HoldsFile(int fileId) const;

 private:
  // Sets the rows in memory aside as a run; false when that failed (they
  // are then still in memory).
  bool SetAsideRun();
  // Sorts the rows in memory in word order.
  void SortMemory();
  // One row through the kept-open insert or, failing that, a statement.
  bool WriteRow(const CPEND& row);
  bool _Open_WordCount();
  // One row with a single INSERT statement.
  bool _Write_WordCount(const CPEND& row);
  // Ten rows with one procedure call (server).
  bool _Write_WordCount_MSSQL10(const CPEND* rows);
  // One row through the kept-open insert; false when it was not stored.
  bool _Write_WordCount_SQLCE(const CPEND& row);
  bool DoExec(const std::string& sql);
  void _AlwaysLog(const std::string& text);

  MAdoDb* db_ = nullptr;
  CLogMgr* log_ = nullptr;
  char partition_ = ' ';
  int last_ = -1;  // index of the last pending row
  bool failed_ = false;
  bool allocated_ = false;
  std::vector<CPEND> rows_;
  // The FileIDs of the pending rows, sorted when filesSorted_ (they arrive
  // nearly always in rising order).
  mutable std::vector<int> files_;
  mutable bool filesSorted_ = true;
  int lastFile_ = -1;  // the FileID of the row added last
  std::unique_ptr<WcPendRuns> runs_;  // rows set aside; null without a folder
  std::string table_;  // "FtsWordCount_<c>"
  MAdoRec rs_;         // kept-open insert (embedded engine)
  int fWordID_ = -1;
  int fFileID_ = -1;
  int fUseCt_ = -1;
  std::string sql_;  // statement text, reused
};
