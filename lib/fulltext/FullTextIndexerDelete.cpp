// Removing files from the index and cleaning count rows whose file is gone.
#include "db/AdoDb.h"
#include "fulltext/FullTextIndexer.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"

// Removes the Uri row, and the file's word-count rows only when the dialect deletes counts along
// with the file; the result reflects the Uri delete alone.
bool CFullTextIndexer::DeleteOneFile(int fileId) {
  if (!db_) return false;
  // The server's partitions are cleaned of orphans instead.
  if (db_->Dialect().DeletesWordCountsWithFile()) Delete_FtsWordCount(fileId, false);
  return Delete_Uri(fileId, false);
}

bool CFullTextIndexer::Delete_Uri(int fileId, bool report) {
  if (!db_) return false;
  db_->Prep_Set(fileId);
  return db_->Exec_NoRowCt("DELETE FROM Uri WHERE FileID=?", report ? Report::kShow : Report::kLog);
}

// The returned count covers only files whose Uri delete succeeded; a failed word-count delete does
// not lower it.
int CFullTextIndexer::DeleteBatch_Uri(const std::vector<int>& fileIds, bool report) {
  int deleted = 0;
  if (!db_) return 0;
  for (int id : fileIds) {
    if (db_->Dialect().DeletesWordCountsWithFile()) Delete_FtsWordCount(id, report);
    if (Delete_Uri(id, report)) ++deleted;
  }
  return deleted;
}

bool CFullTextIndexer::Delete_FtsWordCount(int fileId, bool report) {
  if (!db_) return false;
  // The partition table names are fetched once and kept; if fetching fails, nothing is deleted.
  if (partTables_.empty() && !db_->GetFtsWordCount_TableNames(partTables_)) return false;
  bool ok = true;
  for (const std::string& table : partTables_) {
    db_->Prep_Set(fileId);
    // A failed table does not stop the others; the result is false if any delete failed.
    if (!db_->Exec_NoRowCt("DELETE FROM " + table + " WHERE FileID=?", report ? Report::kShow : Report::kLog)) ok = false;
  }
  return ok;
}

bool CFullTextIndexer::Delete_FtsWordCount_Orphans(CDlgProgress* prog, bool report, int& deletedCt) {
  if (!db_) return false;
  const auto start = Clock::now();
  // Here a failed lookup is not checked: with no tables the loop is skipped and the call returns
  // true.
  if (partTables_.empty()) db_->GetFtsWordCount_TableNames(partTables_);
  const int n = static_cast<int>(partTables_.size());
  for (int i = 0; i < n; ++i) {
    const std::string& table = partTables_[i];
    if (prog) {
      // Progress covers only the first quarter: with n=8 and i=4, 4*100/8/4 gives 12 percent.
      prog->PercentComplete(i * 100 / n / 4);
      if (!prog->Display(StrFormat("Cleaning [%s]...", table.c_str())) || prog->CanceledByUser()) return false;
    }
    // Deletes the rows whose FileID has no Uri row, adding to the caller's deletedCt rather than
    // resetting it, so a cancel keeps the counts so far.
    deletedCt += db_->Exec(StrFormat("DELETE FROM %s WHERE FileID IN (select distinct W.FileID from %s w  left join "
                                     "URI u on U.FileID = W.FileID  WHERE U.FileID IS NULL)",
                                     table.c_str(), table.c_str()),
                           report ? Report::kShow : Report::kLog);
  }
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  AlwaysLog(StrFormat("  Cleanup complete (Dur=%0.3f seconds, DeleteCt=%d)", secs, deletedCt));
  return true;
}
