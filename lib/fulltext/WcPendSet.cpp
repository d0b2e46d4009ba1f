// The 27 pending lists and the Uri statement queue.
#include "fulltext/WcPendSet.h"

#include "db/AdoDb.h"

void CwcPendSet::Init(MAdoDb* db, CLogMgr* log) {
  db_ = db;
  log_ = log;
  if (allocated_)
    for (CwcPendList& list : lists_) list.SetDb(db, log);
}

void CwcPendSet::SetAlloc() {
  allocated_ = true;
  for (char c = 'a'; c <= 'z'; ++c) List(c).Alloc(c, db_, log_);
  List('0').Alloc('0', db_, log_);
}

void CwcPendSet::SetDefer_WordCount(char first, int wordId, int fileId, int useCt) {
  if (!allocated_) SetAlloc();
  List(first).Add(wordId, fileId, useCt);
}

bool CwcPendSet::SetDefer_Uri(const std::string& sql) {
  const bool full = static_cast<int>(uri_.size()) > kUriQueueMax;
  uri_.push_back(sql);
  return full;
}

void CwcPendSet::SetApply(CDlgProgress* prog) {
  for (char c = 'a'; c <= 'z'; ++c) List(c).Apply(prog);
  List('0').Apply(prog);
  if (uri_.empty() || !db_) return;
  db_->BeginTrans_Auto();
  for (const std::string& sql : uri_) db_->Exec_NoRowCt_MaxSpeed(sql, true, false);
  uri_.clear();
  db_->CommitTrans_Auto();
}

void CwcPendSet::SetClose() {
  for (CwcPendList& list : lists_) list.CloseRs();
}

int CwcPendSet::GetPendingRows() const {
  int n = 0;
  for (const CwcPendList& list : lists_) n += list.GetCount();
  return n;
}

bool CwcPendSet::HoldsFile(int fileId) const {
  for (const CwcPendList& list : lists_)
    if (list.HoldsFile(fileId)) return true;
  return false;
}
