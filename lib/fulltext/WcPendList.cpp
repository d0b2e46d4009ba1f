// Writing the pending rows of one partition.
#include "fulltext/WcPendList.h"

#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"

void CwcPendList::Alloc(char partition, MAdoDb* db, CLogMgr* log) {
  if (rows_) return;
  last_ = -1;
  partition_ = partition;
  db_ = db;
  log_ = log;
  table_ = StrFormat("FtsWordCount_%c", partition);
  rows_ = std::make_unique<CPEND[]>(kRows);
}

void CwcPendList::Add(int wordId, int fileId, int useCt) {
  if (!rows_) return;
  if (last_ + 1 >= kRows) Apply(nullptr);
  CPEND& row = rows_[++last_];
  row.WordID = wordId;
  row.FileID = fileId;
  row.UseCt = useCt;
}

bool CwcPendList::HoldsFile(int fileId) const {
  for (int i = 0; i <= last_; ++i)
    if (rows_[i].FileID == fileId) return true;
  return false;
}

bool CwcPendList::Apply(CDlgProgress* prog) {
  if (last_ < 0) return true;
  if (!db_) {
    last_ = -1;
    return true;
  }
  if (prog) prog->DisplayNoLatency(StrFormat("Writing Data: %c", partition_));
  const int count = last_ + 1;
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
  last_ = -1;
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
