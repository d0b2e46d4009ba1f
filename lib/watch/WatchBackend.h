// The kernel side of the directory change watcher: a back end reads the
// kernel's events and turns them into raw entry events (a name appeared, went,
// changed or moved in a folder); the watcher's core pairs moves, adds the
// folder's own "modified", filters names and queues the notifications.
// inotify needs a watch per folder, kept up to date as folders come and go;
// fanotify marks whole filesystems. Both are used only under the watcher's
// lock, on the thread that holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/Status.h"

namespace watch {

struct RawEvent {
  enum Type { kCreate, kDelete, kModify, kMovedFrom, kMovedTo, kRename, kOverflow };
  Type type = kModify;
  std::string dir;   // the folder the entry is in, ending in "/"
  std::string name;  // the entry's name
  bool isDir = false;
  uint32_t cookie = 0;   // pairs kMovedFrom with kMovedTo (inotify)
  std::string newDir;    // kRename: where it went
  std::string newName;
};

// What a back end asks of the watcher's core.
struct BackendHost {
  // Whether a folder (ending in "/") is to be watched: the path rules index
  // it or descend through it.
  std::function<bool(const std::string&)> folderWanted;
  // A folder could not be watched for want of watches.
  std::function<void(const std::string&)> folderUnwatched;
  // What of a folder's events matters (see FolderInterest); a back end that
  // hears a whole filesystem drops the rest before it builds an event.
  std::function<int(const std::string&)> folderInterest;
};

// What the core wants to hear of a folder's entries.
enum FolderInterest : int {
  kInterestNone = 0,     // nothing: outside the roots or the path rules
  kInterestFolders = 1,  // its subfolders only: the rules pass through it
  kInterestAll = 2,      // every entry: the rules index its files
};

class WatchBackend {
 public:
  virtual ~WatchBackend() = default;
  virtual const char* Name() const = 0;
  // The descriptor that becomes readable when events wait; -1 on failure.
  virtual int Fd() const = 0;
  // Starts watching a folder tree (only the folder itself unless `subtree`);
  // 0 or an errno.
  virtual int AddRoot(const std::string& folder, bool subtree) = 0;
  virtual void RemoveRoot(const std::string& folder) = 0;
  // A folder appeared (created, or a tree moved in): watch it and below.
  virtual void FolderAppeared(const std::string& folder) = 0;
  virtual void FolderGone(const std::string& folder) = 0;
  virtual void FolderMoved(const std::string& from, const std::string& to) = 0;
  // Reads what is waiting (non-blocking) and appends it to `events`.
  virtual void Read(std::vector<RawEvent>& events) = 0;
  virtual int WatchCount() const = 0;
  // Pretends the watch limit is reached after `count` watches (0: the kernel's).
  virtual void SetWatchLimitForTesting(int /*count*/) {}
};

// A back end, or why there is none: the status in words for the log, and
// the errno of the failure, which the watcher hands on to its caller.
struct BackendStart {
  std::unique_ptr<WatchBackend> backend;
  util::Status status;
  int errnum = 0;
};

BackendStart MakeInotifyBackend(BackendHost host);
// No back end where fanotify with directory-entry events cannot be used by
// this process.
BackendStart MakeFanotifyBackend(BackendHost host);

}  // namespace watch
