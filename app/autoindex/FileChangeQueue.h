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
  // Set by the queue on a walk of the folder's files that stands for this
  // many file changes of the folder (see CFileChangeQueue); 0 otherwise.
  int files = 0;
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
  //
  // Many file changes of one folder (an archive unpacked, a build) become
  // one walk of the folder's files: once kFolderWalkAt of them wait, they
  // are merged into a walk entry, which takes in every further file change
  // of that folder while it waits. It waits until the folder has been
  // quiet for kFolderWalkQuiet (or its minimum age, if longer), or at most
  // kFolderWalkMaxWait, so that a burst costs one walk, and a folder that
  // never rests is still walked every few seconds.
  bool Add(CFileChange change);
  // The oldest change that may be taken: a file change once it has waited
  // `minAge`, a status entry at once. A folder walk that is not ready yet
  // holds up no other change. Its key is released.
  bool TakeReady(Clock::time_point now, std::chrono::milliseconds minAge, CFileChange* out);

  static constexpr int kFolderWalkAt = 32;
  static constexpr std::chrono::milliseconds kFolderWalkQuiet{500};
  static constexpr std::chrono::milliseconds kFolderWalkMaxWait{5000};

  // File changes (added, changed, deleted) waiting one by one for a folder,
  // and those a waiting walk of the folder stands for.
  int FileChangesOf(const std::string& folder) const;
  int WalkedChangesOf(const std::string& folder) const;

  static std::string Key(const CFileChange& c);
  // The waiting changes, oldest first (for a view and for tests).
  std::vector<CFileChange> Waiting() const;
  int Total() const { return total_; }
  int Distinct() const { return distinct_; }
  // Changes waiting, those a folder walk stands for included.
  int Queued() const { return static_cast<int>(list_.size()) + walked_; }

 private:
  // A walk of a folder's files standing for the changes merged into it.
  struct FolderWalk {
    int files = 0;
    Clock::time_point since;  // the oldest change merged
    Clock::time_point last;   // the newest: the folder is quiet after it
  };
  static bool IsWalk(const CFileChange& c) { return c.files > 0; }
  bool WalkReady(const CFileChange& c, Clock::time_point now, std::chrono::milliseconds minAge) const;
  // Merges the file changes of `folder` into a walk entry.
  void DoStartWalk(const std::string& folder);
  bool FollowWalk(CFileChange& walk, const std::string& from, const std::string& to);

  // See Add: true when the rename was merged into a waiting one or placed
  // before the changes it carries (false: it goes to the head as usual).
  bool FollowRename(CFileChange& rename);
  void DoCount(const CFileChange& c, int delta);

  int total_ = 0;
  int distinct_ = 0;
  std::unordered_set<std::string> keys_;
  std::deque<CFileChange> list_;  // newest at the front
  std::unordered_map<std::string, int> perFolder_;  // file changes waiting per folder
  std::unordered_map<std::string, FolderWalk> walks_;  // waiting folder walks, by folder
  int walked_ = 0;  // changes merged into waiting walks, beyond one per walk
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
