// The indexer's deferred writer: new word-count rows and the Uri updates of
// changed files are handed in one at a time and written in batches (see
// CwcPendSet). The owner flushes it at the end of a run with ApplyAll or
// CloseAllRs; rows still pending when it is destroyed are dropped.
#pragma once

#include <string>

#include "fulltext/WcPendSet.h"

class CDlgProgress;
class CLogMgr;
class MAdoDb;

class CFullTextIo {
 public:
  void Init(MAdoDb* db, CLogMgr* log) {
    db_ = db;
    log_ = log;
    set_.Init(db, log);
  }
  // Allocates the pending lists once a database is set.
  void AllocAll();

  void Auto_WordCount(char first, int wordId, int fileId, int useCt) {
    set_.SetDefer_WordCount(first, wordId, fileId, useCt);
  }
  // Queues "UPDATE Uri SET ... WHERE FileID=..."; when the queue was already
  // full, writes everything (with `prog`, may be null).
  void Auto_Uri(const std::string& sql, CDlgProgress* prog);
  // The real reader kind of a new file, set once its counts are written.
  void Auto_Complete(int fileId, int ftsAppId) { set_.SetDefer_Complete(fileId, ftsAppId); }
  // Writes everything pending; false when a write failed.
  bool ApplyAll(CDlgProgress* prog, bool unused = false);
  // Writes everything pending, then closes the kept-open inserts.
  bool CloseAllRs();

  CwcPendSet& GetSet() { return set_; }
  const CwcPendSet& GetSet() const { return set_; }

 private:
  MAdoDb* db_ = nullptr;
  CLogMgr* log_ = nullptr;
  CwcPendSet set_;
};
