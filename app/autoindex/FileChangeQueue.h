// The auto-index monitor's pending changes: every change the watcher
// reports that lies in an indexed folder waits here, repeated reports of the
// same change merged, until it has aged a little and is applied, oldest
// first. CMonitorChangeHandler is the intake: it receives the watcher's
// notifications on the monitor's thread, drops what the index never holds
// and queues the rest.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "watch/DirectoryChangeHandler.h"

class CPathMgr;

enum eChangeKind : int {
  ckFileAdd = 0,
  ckFileEdit = 1,
  ckFileDelete = 2,
  ckFileRename = 3,
  ckFolderOp = 4,
  ckFolderAdd = 5,     // set while applying a rename
  ckFolderRename = 6,  // set while applying a rename
  ckStarted = 7,       // status entries from here on
  ckFailed = 8,
  ckStopped = 9,
  ckReloadedPaths = 10,
  ckReloadedExts = 11,
};

const char* ChangeKindText(int kind);
inline bool IsStatusKind(int kind) { return kind >= ckStarted; }

struct CFileChange {
  using Clock = std::chrono::steady_clock;
  Clock::time_point tick;
  std::string path;     // the folder of a file (ending in "/"), or the folder itself
  std::string name;     // the file name; for renames the new full path; empty for folders and status
  std::string oldPath;  // renames: the old full path
  int kind = 0;
};

class CFileChangeQueue {
 public:
  using Clock = CFileChange::Clock;

  // Counts the report and queues the change unless the same change waits
  // already. True when it was queued (a rename also when it was merged into
  // a waiting one).
  //
  // A rename also carries the changes still waiting for the old name (a
  // folder made and renamed at once, a file written and then renamed): they
  // are rewritten to the new name and the rename moves before the oldest of
  // them. The stored rows then take the new name first, and those changes
  // check the entries where they are now; applied at the old name after the
  // rename on disk they would find nothing there and delete the rows that
  // the rename was to keep. A rename of what another waiting rename brought
  // there is merged into that one.
  bool Add(CFileChange change);
  // The oldest change, when it may be taken: a file change once it has
  // waited `minAge`, a status entry at once. Its key is released.
  bool TakeReady(Clock::time_point now, std::chrono::milliseconds minAge, CFileChange* out);

  // File changes (added, changed, deleted) waiting for one folder, and
  // taking them all out at once (they are then applied as one walk of the
  // folder).
  int FileChangesOf(const std::string& folder) const;
  int TakeFileChangesOf(const std::string& folder);

  static std::string Key(const CFileChange& c);
  // The waiting changes, oldest first (for a view and for tests).
  std::vector<CFileChange> Waiting() const { return {list_.rbegin(), list_.rend()}; }
  int Total() const { return total_; }
  int Distinct() const { return distinct_; }
  int Queued() const { return static_cast<int>(list_.size()); }

 private:
  // See Add: true when the rename was merged into a waiting one or placed
  // before the changes it carries (false: it goes to the head as usual).
  bool FollowRename(CFileChange& rename);
  void DoCount(const CFileChange& c, int delta);

  int total_ = 0;
  int distinct_ = 0;
  std::unordered_set<std::string> keys_;
  std::deque<CFileChange> list_;  // newest at the front
  std::unordered_map<std::string, int> perFolder_;  // file changes waiting per folder
};

// The intake of the watcher's notifications.
class CMonitorChangeHandler : public CDirectoryChangeHandler {
 public:
  using Clock = CFileChange::Clock;

  CMonitorChangeHandler(CFileChangeQueue& queue, CPathMgr* paths) : queue_(queue), paths_(paths) {}
  void SetPathMgr(CPathMgr* paths) { paths_ = paths; }
  // Called for a subtree whose changes may have been missed.
  void SetRescanHandler(std::function<void(eWatchRescan, const std::string&)> onRescan) {
    onRescan_ = std::move(onRescan);
  }
  // Changes at or below `folder` are dropped.
  void IgnoreFolder(std::string folder);
  // Stops "AutoIndex Stopped" entries (the monitor is closing).
  void SetClosing(bool closing) { closing_ = closing; }

  void On_FileAdded(const std::string& first, const std::string& second) override { Take(ckFileAdd, first, second, ""); }
  void On_FileRemoved(const std::string& first, const std::string& second) override {
    Take(ckFileDelete, first, second, "");
  }
  void On_FileModified(const std::string& first, const std::string& second) override {
    Take(ckFileEdit, first, second, "");
  }
  void On_FileNameChanged(const std::string& first, const std::string& oldFull, const std::string& newFull) override {
    Take(ckFileRename, first, newFull, oldFull);
  }
  void On_WatchStarted(int error, const std::string& folder) override {
    Take(error == 0 ? ckStarted : ckFailed, folder, "", "");
  }
  void On_WatchStopped(const std::string& folder) override {
    if (!closing_) Take(ckStopped, folder, "", "");
  }
  void On_RescanNeeded(eWatchRescan why, const std::string& folder) override {
    if (onRescan_) onRescan_(why, folder);
  }

  // The intake rules, with the time of the report.
  void Take(int kind, std::string path, std::string name, std::string oldPath, Clock::time_point now = Clock::now());

 private:
  bool DoIndexed(const std::string& folder);

  CFileChangeQueue& queue_;
  CPathMgr* paths_;
  std::function<void(eWatchRescan, const std::string&)> onRescan_;
  bool closing_ = false;
  std::vector<std::string> ignored_;
  std::string pendingFolder_;  // a folder reported modified, with the time
  Clock::time_point pendingTick_;
};
