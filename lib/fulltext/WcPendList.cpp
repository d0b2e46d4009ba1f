// Writing the pending rows of one partition.
#include "fulltext/WcPendList.h"

#include <algorithm>

#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"

void CwcPendList::Alloc(char partition, MAdoDb* db, CLogMgr* log) {
  if (allocated_) return;
  allocated_ = true;
  last_ = -1;
  partition_ = partition;
  db_ = db;
  log_ = log;
  table_ = StrFormat("FtsWordCount_%c", partition);
}

void CwcPendList::Add(int wordId, int fileId, int useCt) {
  if (!allocated_) return;
  if (last_ + 1 >= kRows) Apply(nullptr);
  // The rows' memory is taken as the list fills, and kept.
  if (rows_.empty()) rows_.reserve(kRows);
  ++last_;
  if (static_cast<size_t>(last_) == rows_.size()) rows_.emplace_back();
  CPEND& row = rows_[last_];
  row.WordID = wordId;
  row.FileID = fileId;
  row.UseCt = useCt;
  // A file's rows arrive together, so one look at the last file suffices
  // nearly always.
  if (fileId != lastFile_) {
    files_.insert(fileId);
    lastFile_ = fileId;
  }
}

bool CwcPendList::HoldsFile(int fileId) const { return last_ >= 0 && files_.count(fileId) != 0; }

void CwcPendList::Reset_Last() {
  last_ = -1;
  files_.clear();
  lastFile_ = -1;
}

bool CwcPendList::Apply(CDlgProgress* prog) {
  if (last_ < 0) return true;
  if (!db_) {
    Reset_Last();
    return true;
  }
  if (prog) prog->DisplayNoLatency(StrFormat("Writing Data: %c", partition_));
  const int count = last_ + 1;
  // In word order, rows that land on the same page of the word index follow
  // one another, so each page is read and written once per list instead of
  // once per row: the index grows far beyond the page cache. Rows of equal
  // keys keep their order: the first one added is the one stored.
  std::stable_sort(rows_.begin(), rows_.begin() + count, [](const CPEND& a, const CPEND& b) {
    return a.WordID != b.WordID ? a.WordID < b.WordID : a.FileID < b.FileID;
  });
  if (db_->Dialect().WritesTableDirect() && !rs_.IsOpen()) _Open_WordCount();
  const bool began = db_->BeginTrans_Auto();
  bool ok = true;
  if (db_->Dialect().WritesTableDirect() && rs_.IsOpen()) {
    for (int i = 0; i < count; ++i)
      if (!_Write_WordCount_SQLCE(rows_[i]) && !_Write_WordCount(rows_[i])) ok = false;
  } else {
    int i = 0;
    if (db_->Dialect().HasServerFunctions()) {
      // Ten rows per call while more than ten remain; the rest one by one.
      for (; count - i > kServerBatch; i += kServerBatch)
        if (!_Write_WordCount_MSSQL10(&rows_[i])) ok = false;
    }
    for (; i < count; ++i)
      if (!_Write_WordCount(rows_[i])) ok = false;
  }
  Reset_Last();
  // The commit is what makes the rows last: a failed one loses them all.
  if (began && !db_->CommitTrans_Auto()) ok = false;
  if (!ok) failed_ = true;
  return ok;
}

bool CwcPendList::_Open_WordCount() {
  if (rs_.IsOpen()) return true;
  if (!db_->Table_OpenRec(table_, rs_, Report::kSilent)) {
    _AlwaysLog("Failed Table_OpenRec(" + table_ + ", arWordCount)");
    return false;
  }
  fWordID_ = rs_.FieldIndex("WordID");
  fFileID_ = rs_.FieldIndex("FileID");
  fUseCt_ = rs_.FieldIndex("UseCt");
  if (fWordID_ < 0 || fFileID_ < 0 || fUseCt_ < 0) {
    rs_.Close();
    _AlwaysLog("Failed Table_OpenRec(" + table_ + ", arWordCount)");
    return false;
  }
  return true;
}

bool CwcPendList::_Write_WordCount_SQLCE(const CPEND& row) {
  if (!db_->Table_AddNew(table_, rs_)) return false;
  rs_.Set_i(fWordID_, row.WordID);
  rs_.Set_i(fFileID_, row.FileID);
  rs_.Set_i(fUseCt_, row.UseCt);
  if (db_->Table_Update(table_, rs_, Report::kSilent)) return true;
  db_->Table_CancelUpdate(rs_);
  return false;
}

bool CwcPendList::_Write_WordCount(const CPEND& row) {
  sql_.clear();
  StrAppendFormat(sql_, "INSERT INTO FtsWordCount_%c(WordID,FileID,UseCt)VALUES(%d,%d,%d)", partition_,
                  row.WordID, row.FileID, row.UseCt);
  return DoExec(sql_);
}

bool CwcPendList::_Write_WordCount_MSSQL10(const CPEND* rows) {
  sql_.clear();
  StrAppendFormat(sql_, "SELECT spInsertWc10_%c(", partition_);
  for (int i = 0; i < kServerBatch; ++i)
    StrAppendFormat(sql_, "%s%d,%d,%d", i ? ", " : "", rows[i].WordID, rows[i].FileID, rows[i].UseCt);
  sql_ += ')';
  return DoExec(sql_);
}

bool CwcPendList::DoExec(const std::string& sql) {
  if (db_->Exec_NoRowCt_MaxSpeed(sql, Report::kSilent)) return true;
  _AlwaysLog(StrFormat("SQL failed: %s(4.0.15)", sql.c_str()));
  return false;
}

void CwcPendList::_AlwaysLog(const std::string& text) {
  if (log_) log_->AlwaysLog(text);
}
