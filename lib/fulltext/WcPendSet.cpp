// The 27 pending lists and the Uri statement queue.
#include "fulltext/WcPendSet.h"

#include <algorithm>
#include <utility>

#include "db/AdoDb.h"
#include "db/Backend.h"

namespace {

// The folder of an embedded index file, or "" (a server, a database in
// memory).
std::string IndexFolder(MAdoDb* db) {
  // Any missing piece (no database, a closed one, a non-embedded dialect or no backend) gives "",
  // and "" makes the lists write their full rows at once.
  if (!db || !db->IsOpen() || !db->Dialect().EmbeddedFile() || !db->GetBackend()) return {};
  const std::string file = db->GetBackend()->DataSource();
  const size_t slash = file.rfind('/');
  // An in-memory database, a "file:" URI and a bare name with no slash also give "". For example
  // "/data/idx.db" passes and gives "/data/", with the slash kept.
  if (file.empty() || file == ":memory:" || file.rfind("file:", 0) == 0 || slash == std::string::npos) return {};
  return file.substr(0, slash + 1);
}

}  // namespace

void CwcPendSet::Init(MAdoDb* db, CLogMgr* log) {
  db_ = db;
  log_ = log;
  // Lists that are already allocated take the new database here; lists allocated later get it from
  // SetAlloc.
  if (allocated_)
    for (CwcPendList& list : lists_) list.SetDb(db, log);
  // The folder is set after the database, so allocated lists and lists allocated later both end up
  // with this index's folder.
  SetRunFolder(IndexFolder(db));
}

void CwcPendSet::SetRunFolder(const std::string& folder) {
  // The folder is stored even before allocation, so that SetAlloc can hand it to each new list.
  runFolder_ = folder;
  if (allocated_)
    for (CwcPendList& list : lists_) list.SetRunFolder(folder);
}

void CwcPendSet::SetAlloc() {
  allocated_ = true;
  // The lists are allocated in the order a to z, then '0', which IndexOf maps to the last slot
  // (kLists - 1).
  for (char c = 'a'; c <= 'z'; ++c) List(c).Alloc(c, db_, log_);
  List('0').Alloc('0', db_, log_);
  for (CwcPendList& list : lists_) list.SetRunFolder(runFolder_);
}

void CwcPendSet::SetDefer_WordCount(char first, int wordId, int fileId, int useCt) {
  // Allocation is lazy: the first row filed allocates all 27 lists.
  if (!allocated_) SetAlloc();
  List(first).Add(wordId, fileId, useCt);
}

bool CwcPendSet::SetDefer_Uri(const std::string& sql) {
  // Fullness is judged before the push, and the statement is queued either way. With 13000
  // statements already queued (more than 12999), the next one returns true.
  const bool full = static_cast<int>(uri_.size()) > kUriQueueMax;
  uri_.push_back(sql);
  return full;
}

void CwcPendSet::ApplyWhenFull(CDlgProgress* prog) {
  // A failure here is kept in failedWhenFull_ rather than returned, so that the next SetApply
  // reports it.
  if (IsFull() && !SetApply(prog)) failedWhenFull_ = true;
}

bool CwcPendSet::SetApply(CDlgProgress* prog) {
  // std::exchange reads the flag and resets it, so one failure is reported by one SetApply only.
  bool ok = !std::exchange(failedWhenFull_, false);
  bool listsOk = true;
  // There is no early exit: the lists after a failed one are still written.
  for (CwcPendList& list : lists_) {
    // A list that failed while writing itself full failed for this apply too.
    if (!list.Apply(prog)) listsOk = false;
    if (list.TakeFailed()) listsOk = false;
  }
  // When any list failed, the queued Uri statements and completions are dropped unwritten, so
  // their files keep the incomplete mark.
  if (!listsOk) {
    uri_.clear();
    complete_.clear();
    return false;
  }
  // The Uri queue is still written after an earlier ApplyWhenFull failure. `ok` only turns the
  // result to false.
  return ApplyUri() && ok;
}

// The Uri statements in order, then the completions, grouped by reader
// kind, in one transaction.
bool CwcPendSet::ApplyUri() {
  // With nothing queued, or no database, there is nothing to write, and the result is success.
  if ((uri_.empty() && complete_.empty()) || !db_) {
    uri_.clear();
    complete_.clear();
    return true;
  }
  constexpr size_t kIdsPerStatement = 500;
  // The commit at the end happens only when this begin reported true.
  const bool began = db_->BeginTrans_Auto();
  bool ok = true;
  // A failing Uri statement does not stop the statements after it, but it sets `ok` to false, and
  // that skips every completion UPDATE below.
  for (const std::string& sql : uri_)
    if (!db_->Exec_NoRowCt_MaxSpeed(sql, Report::kShow)) ok = false;
  // The stable sort by reader kind makes each kind one contiguous group and keeps the queue order
  // of FileIDs within it. For example, 1200 files of kind 3 give statements of 500, 500 and 200
  // ids.
  std::stable_sort(complete_.begin(), complete_.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  // `i` advances only in the inner loop, which stops at a change of kind or after kIdsPerStatement
  // ids.
  for (size_t i = 0; i < complete_.size() && ok;) {
    const int kind = complete_[i].second;
    std::string sql = "UPDATE Uri SET FtsAppID=" + std::to_string(kind) + " WHERE FileID IN (";
    size_t n = 0;
    for (; i < complete_.size() && complete_[i].second == kind && n < kIdsPerStatement; ++i, ++n)
      sql += (n ? "," : "") + std::to_string(complete_[i].first);
    sql += ")";
    if (!db_->Exec_NoRowCt_MaxSpeed(sql, Report::kLog)) ok = false;
  }
  // Both queues are emptied whether or not the writes succeeded.
  uri_.clear();
  complete_.clear();
  // A failed commit also makes the result false.
  if (began && !db_->CommitTrans_Auto()) ok = false;
  return ok;
}

void CwcPendSet::SetClose() {
  for (CwcPendList& list : lists_) list.CloseRs();
}

int64_t CwcPendSet::GetPendingRows() const {
  int64_t n = 0;
  for (const CwcPendList& list : lists_) n += list.GetCount();
  return n;
}

bool CwcPendSet::HoldsFile(int fileId) const {
  for (const CwcPendList& list : lists_)
    if (list.HoldsFile(fileId)) return true;
  return false;
}
