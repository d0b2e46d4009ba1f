// Writing the pending rows of one partition.
#include "fulltext/WcPendList.h"

#include <algorithm>

#include "db/AdoDb.h"
#include "fulltext/WcPendRuns.h"
#include "log/LogMgr.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"

CwcPendList::CwcPendList() = default;
CwcPendList::~CwcPendList() = default;

void CwcPendList::SetRunFolder(const std::string& folder) {
  if (runs_ ? runs_->Folder() == folder : folder.empty()) return;
  runs_ = folder.empty() ? nullptr : std::make_unique<WcPendRuns>(folder);
}

int64_t CwcPendList::GetCount() const { return (runs_ ? runs_->RowCount() : 0) + last_ + 1; }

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
  if (last_ + 1 >= kRows && !SetAsideRun()) Apply(nullptr);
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
    if (!files_.empty() && fileId < files_.back()) filesSorted_ = false;
    files_.push_back(fileId);
    lastFile_ = fileId;
  }
}

bool CwcPendList::HoldsFile(int fileId) const {
  if (GetCount() == 0) return false;
  if (!filesSorted_) {
    std::sort(files_.begin(), files_.end());
    files_.erase(std::unique(files_.begin(), files_.end()), files_.end());
    filesSorted_ = true;
  }
  return std::binary_search(files_.begin(), files_.end(), fileId);
}

void CwcPendList::Reset_Last() {
  last_ = -1;
  if (runs_) runs_->Clear();
  files_.clear();
  filesSorted_ = true;
  lastFile_ = -1;
}

bool CwcPendList::SetAsideRun() {
  if (!runs_ || runs_->RunCount() >= kMaxRuns) return false;
  SortMemory();
  if (util::Status kept = runs_->AddRun(rows_.data(), last_ + 1); !kept.ok()) {
    _AlwaysLog("Writing the pending rows of " + table_ + " now: " + kept.message());
    return false;
  }
  last_ = -1;  // the files stay: their rows are still pending
  return true;
}

// In word order, rows that land on the same page of the word index follow
// one another, so each page is read and written once per list instead of
// once per row: the index grows far beyond the page cache. Rows of equal
// keys keep their order: the first one added is the one stored.
void CwcPendList::SortMemory() {
  std::stable_sort(rows_.begin(), rows_.begin() + (last_ + 1), [](const CPEND& a, const CPEND& b) {
    return a.WordID != b.WordID ? a.WordID < b.WordID : a.FileID < b.FileID;
  });
}

bool CwcPendList::Apply(CDlgProgress* prog) {
  if (GetCount() == 0) return true;
  if (!db_) {
    Reset_Last();
    return true;
  }
  if (prog) prog->DisplayNoLatency(StrFormat("Writing Data: %c", partition_));
  const int count = last_ + 1;
  SortMemory();
  if (db_->Dialect().WritesTableDirect() && !rs_.IsOpen()) _Open_WordCount();
  const bool began = db_->BeginTrans_Auto();
  bool ok = true;
  if (runs_ && runs_->RunCount() > 0) {
    // The runs set aside and the rows in memory, merged into one word order.
    util::Status merged = runs_->Merge(rows_.data(), count, [&](const CPEND& row) {
      if (!WriteRow(row)) ok = false;
    });
    if (!merged.ok()) {
      _AlwaysLog("The pending rows of " + table_ + " could not be read back: " + merged.message());
      ok = false;
    }
  } else if (db_->Dialect().WritesTableDirect() && rs_.IsOpen()) {
    for (int i = 0; i < count; ++i)
      if (!WriteRow(rows_[i])) ok = false;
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

bool CwcPendList::WriteRow(const CPEND& row) {
  return (rs_.IsOpen() && _Write_WordCount_SQLCE(row)) || _Write_WordCount(row);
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
