// Everything the indexer holds back for batched writing: one pending list
// per word-count partition ("a" to "z", then "0") and a queue of the
// "UPDATE Uri ..." statements of changed files. SetApply writes it all: each
// list in a transaction of its own, then the Uri statements in one more.
//
// A new file's Uri row is written at once, marked incomplete
// (kFtsAppIncomplete), while its counts wait here; its real reader kind is
// queued as a completion and set in the Uri transaction, after every list
// is written. An interruption in between leaves the row marked, so the next
// reindex reads the file again instead of trusting its size and date. For
// the same reason nothing of the Uri transaction runs when a list failed.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "fulltext/WcPendList.h"

class CDlgProgress;
class CLogMgr;
class MAdoDb;

class CwcPendSet {
 public:
  static constexpr int kLists = 27;
  // The queue writes everything when it already holds more than this many
  // Uri statements as the next one arrives.
  static constexpr int kUriQueueMax = 12999;

  CwcPendSet() = default;
  CwcPendSet(const CwcPendSet&) = delete;
  CwcPendSet& operator=(const CwcPendSet&) = delete;

  void Init(MAdoDb* db, CLogMgr* log);
  // Allocates the lists "a" to "z", then "0" (once for the life of the set).
  void SetAlloc();
  bool IsAllocated() const { return allocated_; }

  // Files the row under its partition: `first` when it is "a" to "z", else
  // "0". Allocates the lists first if that was not done yet.
  void SetDefer_WordCount(char first, int wordId, int fileId, int useCt);
  // Queues a statement; true when the queue held more than kUriQueueMax
  // statements before it (the caller then applies everything).
  bool SetDefer_Uri(const std::string& sql);
  // Queues the real reader kind of a new file whose counts were handed in.
  void SetDefer_Complete(int fileId, int ftsAppId) { complete_.emplace_back(fileId, ftsAppId); }
  // Writes the lists "a" to "z" and "0", then the Uri statements and the
  // completions. False when anything failed; the Uri statements and the
  // completions are then dropped, and their files are read again by the
  // next reindex.
  bool SetApply(CDlgProgress* prog);
  // Closes the kept-open insert of every list.
  void SetClose();

  // The list of a partition character ("a" to "z"; anything else is "0").
  CwcPendList& List(char partition) { return lists_[IndexOf(partition)]; }
  const CwcPendList& List(char partition) const { return lists_[IndexOf(partition)]; }
  // Pending word-count rows in all lists.
  int GetPendingRows() const;
  int GetUriCount() const { return static_cast<int>(uri_.size()); }
  int GetCompleteCount() const { return static_cast<int>(complete_.size()); }
  // Whether any list holds a row of the file.
  bool HoldsFile(int fileId) const;

 private:
  static int IndexOf(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' : kLists - 1; }

  std::array<CwcPendList, kLists> lists_;
  bool ApplyUri();

  std::vector<std::string> uri_;
  std::vector<std::pair<int, int>> complete_;  // FileID, FtsAppID
  bool allocated_ = false;
  MAdoDb* db_ = nullptr;
  CLogMgr* log_ = nullptr;
};
