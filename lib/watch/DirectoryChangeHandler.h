// The receiving side of the directory change watcher: a handler object whose
// operations are called, one at a time and in the order the kernel reported
// the changes, on the thread that delivers the watcher's notifications (the
// message loop given to the watcher, or its own delivery thread), never on
// the thread that reads the kernel's events.
//
// File notifications carry "first" and "second": with a path manager set on
// the watcher and an entry that is not an existing folder, first is the
// folder (ending in "/") and second the file name; otherwise first is the
// full path (a folder ends in "/") and second is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CDirectoryChangeWatcher;
struct WatchRoot;

// Why the watcher asks for a folder to be walked again.
enum eWatchRescan : int {
  wrOverflow = 1,   // the kernel's event queue overflowed: changes below the folder were lost
  wrUnwatched = 2,  // the folder could not be watched (watch limit): it is looked at periodically
};

class CDirectoryChangeHandler {
 public:
  virtual ~CDirectoryChangeHandler() = default;

  virtual void On_FileAdded(const std::string& /*first*/, const std::string& /*second*/) {}
  virtual void On_FileRemoved(const std::string& /*first*/, const std::string& /*second*/) {}
  // `oldFull` is first + second; `newFull` the new full path.
  virtual void On_FileNameChanged(const std::string& /*first*/, const std::string& /*oldFull*/,
                                  const std::string& /*newFull*/) {}
  virtual void On_FileModified(const std::string& /*first*/, const std::string& /*second*/) {}
  virtual void On_ReadDirectoryChangesError(int /*error*/, const std::string& /*folder*/) {}
  // error 0: the watch started.
  virtual void On_WatchStarted(int /*error*/, const std::string& /*folder*/) {}
  virtual void On_WatchStopped(const std::string& /*folder*/) {}
  // Changes below `folder` may have been missed: it should be compared with
  // the disk again (its whole subtree).
  virtual void On_RescanNeeded(eWatchRescan /*why*/, const std::string& /*folder*/) {}
  // Asked before a file notification is delivered (see the filter flags);
  // false drops it. `action` is the notification kind (1 added, 2 removed,
  // 3 modified, 4 renamed).
  virtual bool On_FilterNotification(int /*action*/, const std::string& /*second*/, const std::string& /*newPath*/) {
    return true;
  }

  // The watched folder whose notification is being delivered.
  const std::string& GetChangedDirectoryName() const { return changedDirectory_; }
  void SetChangedDirectoryName(const std::string& folder) { changedDirectory_ = folder; }

 private:
  std::string changedDirectory_;
};

// One notification on its way from the reading thread to the handler.
struct CDirChangeNotification {
  enum Kind : int {
    kAdded = 1,
    kRemoved = 2,
    kModified = 3,
    kRenamed = 4,
    kReadError = 5,
    kWatchStarted = 6,
    kWatchStopped = 7,
    kRescan = 8,
  };
  CDirectoryChangeHandler* handler = nullptr;
  int kind = 0;
  std::string second;   // file kinds: the second argument; kinds 5-8: the folder
  std::string first;    // file kinds: the first argument
  std::string newPath;  // renames: the new full path
  int error = 0;        // kinds 5 and 6; kind 8: the eWatchRescan reason
  std::string root;     // the watched folder the change was seen under
  uint64_t stopTicket = 0;  // kind 7: what the stopping caller waits for
  std::shared_ptr<const WatchRoot> filter;  // the patterns and flags of its watch
};
