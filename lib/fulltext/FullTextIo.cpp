// The deferred writer's entry points.
#include "fulltext/FullTextIo.h"

#include "log/LogMgr.h"

void CFullTextIo::AllocAll() {
  // The lists need only the database; without a log their failures are
  // simply not written down.
  if (db_ && !set_.IsAllocated()) set_.SetAlloc();
}

void CFullTextIo::Auto_Uri(const std::string& sql, CDlgProgress* prog) {
  if (!set_.SetDefer_Uri(sql)) return;
  if (log_) log_->AlwaysLog("Fio.ApplyAll(SetDefer_Uri)");
  set_.SetApply(prog);
}

bool CFullTextIo::ApplyAll(CDlgProgress* prog, bool /*unused*/) { return set_.SetApply(prog); }

bool CFullTextIo::CloseAllRs() {
  const bool ok = set_.SetApply(nullptr);
  set_.SetClose();
  return ok;
}
