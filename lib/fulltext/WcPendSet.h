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
//
// On an embedded index the lists set their full rows aside in scratch files
// next to the index (WcPendRuns) rather than writing them at once, until
// the set holds kApplyRows rows; the indexer then applies it between two
// files. That keeps the rows per written index page high as the index
// grows, at the price of more work redone after a crash: the files of rows
// set aside are still marked incomplete.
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
  // Pending rows (about 380 MB of scratch files) at which IsFull() says
  // the set is to be applied. Once the word index is large, an apply
  // touches about one index page per distinct word whatever its row count,
  // so the pages written per row fall as the batch grows; this size keeps
  // that cost per file from growing with the index into the millions of
  // files, at the price of disk space that lives only during a reindex.
  static constexpr int64_t kApplyRows = int64_t{32} << 20;

  CwcPendSet() = default;
  CwcPendSet(const CwcPendSet&) = delete;
  CwcPendSet& operator=(const CwcPendSet&) = delete;

  // Takes the database and log; on an embedded index file, full lists set
  // their rows aside in the index's folder from now on.
  void Init(MAdoDb* db, CLogMgr* log);
  // Where full lists set their rows aside ("": they write them at once).
  void SetRunFolder(const std::string& folder);
  const std::string& GetRunFolder() const { return runFolder_; }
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
  // Pending word-count rows in all lists, those set aside included.
  int64_t GetPendingRows() const;
  // Whether the pending rows reached kApplyRows: time for SetApply.
  bool IsFull() const { return GetPendingRows() >= kApplyRows; }
  // SetApply when IsFull(). A failure is also told by the next SetApply,
  // so that the run that ends with it does not say it completed.
  void ApplyWhenFull(CDlgProgress* prog);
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
  bool failedWhenFull_ = false;  // an ApplyWhenFull failed since the last SetApply
  std::string runFolder_;
  MAdoDb* db_ = nullptr;
  CLogMgr* log_ = nullptr;
};
