// CDirectoryChangeWatcher turns the kernel's change events for a set of
// watched folder trees into calls on handler objects: a file or folder was
// added, removed, modified or renamed; watching started, stopped or failed;
// a subtree must be rescanned because events were lost.
//
// One watcher serves many folders with one reading thread. That thread only
// reads events and keeps the watches up to date; every notification is
// copied into a queue and delivered on another thread (see the delivery
// notes below), in the order the kernel reported it.
//
// Back ends:
//  - inotify: one watch per folder below each watched root (inotify is not
//    recursive). Folders are watched as they appear, also whole trees moved
//    or copied in. With a path manager set, only folders that the path rules
//    index or descend through are watched. When the kernel's watch limit is
//    reached the folders left unwatched are logged once and reported for a
//    rescan periodically (RescanInterval) until they can be watched.
//  - fanotify with directory-entry events, where the process may use it
//    (CAP_SYS_ADMIN, kernel 5.9 or later): one mark per mounted filesystem
//    of the roots, no per-folder watches; events outside the roots are
//    dropped at once.
// With a path manager set, the files of folders that the rules only pass
// through (not indexed) are not reported, nor are those folders' own
// modifications; their subfolders still are, since they may lead to indexed
// ones.
// Both deliver the same notifications: create and moved-to are "added",
// delete and moved-from "removed", writes and attribute changes "modified",
// a moved-from/moved-to pair "renamed"; an entry change inside a folder also
// reports that folder as modified (below the root). A queue overflow is
// logged and reported as a rescan of every root.
//
// Delivery: with a message loop (SetDeliveryLoop, the "window" variant) the
// reading thread posts kDelayedNotificationMessage into it and the loop's
// owner calls DispatchNotifications for it; without one, a delivery thread of
// the watcher calls the handlers. Notifications pass the include and exclude
// patterns and the filter flags (below) before they reach the handler.
// Stopping a watch waits until its "stopped" notification has been
// dispatched; called on the delivery thread itself it dispatches what is
// waiting at once, so it never deadlocks.
//
// Handlers are not owned: each must outlive its watches.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/Maps.h"
#include "watch/DirectoryChangeHandler.h"

class CLogMgr;
class CPathMgr;
namespace platform {
class MessageLoop;
}

// Notify filter bits of WatchDirectory.
enum : uint32_t {
  FILE_NOTIFY_CHANGE_FILE_NAME = 0x01,
  FILE_NOTIFY_CHANGE_DIR_NAME = 0x02,
  FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x04,
  FILE_NOTIFY_CHANGE_SIZE = 0x08,
  FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10,
};

// Filter flags of the delivery.
enum : uint32_t {
  kFilterNoPatterns = 0x01,       // the include and exclude patterns are not applied
  kFilterPartialPath = 0x04,      // patterns match the text after the watched folder
  kFilterNameOnly = 0x08,         // patterns match the text after the last "/"
  kFilterAskClientFirst = 0x10,   // ask On_FilterNotification before the patterns
  kFilterNeverAskClient = 0x20,   // never ask On_FilterNotification
  kFilterNoStartNotice = 0x40,    // no watch-started notification
  kFilterNoStopNotice = 0x80,     // no watch-stopped notification (and no wait for it)
};

// Error codes of WatchDirectory.
enum : int {
  kWatchOk = 0,
  ERROR_OUTOFMEMORY_W = 14,
  ERROR_INVALID_PARAMETER_W = 87,
  ERROR_BAD_PATHNAME_W = 161,
};

// The message the reading thread posts into the delivery loop.
constexpr uint32_t kDelayedNotificationMessage = 0x8400;

enum class eWatchBackend {
  kAuto,      // fanotify where allowed, else inotify
  kInotify,
  kFanotify,  // fails to watch (and says why) where it is not allowed
};

class CDirectoryChangeWatcher {
 public:
  // `appHasGUI`: deliver through a message loop (SetDeliveryLoop) instead of
  // a thread of the watcher. Filter flags 0 mean 8.
  explicit CDirectoryChangeWatcher(bool appHasGUI = false, uint32_t filterFlags = 8,
                                   eWatchBackend backend = eWatchBackend::kAuto);
  // Stops every watch.
  ~CDirectoryChangeWatcher();
  CDirectoryChangeWatcher(const CDirectoryChangeWatcher&) = delete;
  CDirectoryChangeWatcher& operator=(const CDirectoryChangeWatcher&) = delete;

  // --- Set-up (before the first watch) -------------------------------------
  // The loop that receives the notifications; call it on the loop's thread.
  void SetDeliveryLoop(platform::MessageLoop* loop);
  void SetLog(CLogMgr* log);
  // How often folders that could not be watched are rescanned (default 15
  // minutes).
  void SetRescanInterval(std::chrono::milliseconds interval);
  // Pretends the kernel's watch limit is `count` watches (0: the kernel's).
  void SetWatchLimitForTesting(int count);
  // Stops the reading thread while set, so that a test can make the
  // kernel's queue overflow or have several changes read at once (CatchUp
  // still reads).
  void PauseReadingForTesting(bool paused);
  // Enables name filtering and the path rules for which folders to watch.
  // The rules are read on the reading thread: they must not change while
  // anything is watched.
  void SetPathMgr(CPathMgr* paths);
  // Extensions (with the dot, compared case-sensitively) whose files are not
  // reported.
  CMapStrToInt& IgnoredExtensions() { return ignoredExts_; }

  uint32_t SetFilterFlags(uint32_t flags);
  uint32_t GetFilterFlags() const { return filterFlags_; }

  // --- Watching --------------------------------------------------------------
  // 0, or 87 (empty folder, zero filter, null handler), 161 (not a folder),
  // or the errno of the kernel interface. A folder already watched is
  // unwatched first.
  int WatchDirectory(const std::string& folder, uint32_t notifyFilter, CDirectoryChangeHandler* handler,
                     bool watchSubtree, const std::string& includeFilter = "",
                     const std::string& excludeFilter = "");
  bool IsWatchingDirectory(const std::string& folder) const;
  bool UnwatchDirectory(const std::string& folder);
  bool UnwatchDirectory(CDirectoryChangeHandler* handler);
  // False when nothing was watched.
  bool UnwatchAllDirectories();

  // Starts the reading thread now instead of at the first watch; 0 or an
  // errno. The thread takes the CPU priority of the thread that starts it:
  // a client that works at idle priority starts it before it lowers its
  // own, so that the kernel's queue is still read at once while the client
  // is busy (a queue that overflows costs a rescan of everything).
  int StartReading();

  // Delivers the notifications waiting for this watcher (the loop owner's
  // answer to kDelayedNotificationMessage).
  void DispatchNotifications();
  // Reads what the kernel has reported so far without waiting for the
  // reading thread and, called on the delivery thread, delivers it at once.
  // Every change made on disk before the call has then reached the
  // handlers: a client that is about to act on a path learns first that it
  // was renamed meanwhile.
  void CatchUp();

  // --- Facts ---------------------------------------------------------------------
  // The back end chosen at the first watch: "inotify" or "fanotify" ("" before).
  std::string BackendName() const;
  // Kernel watches in use (inotify) and folders left unwatched.
  int WatchCount() const;
  int UnwatchedCount() const;

  // The name filter: false for "", names beginning with "~" or "$" or ending
  // with "~", the hive names, and ignored extensions.
  bool MonitorThisFile(const std::string& name) const;
  static bool GetExtension(const std::string& name, std::string& ext);

  // The delivery filter of one notification (include/exclude patterns and
  // flags), as the dispatch applies it.
  static bool PassesFilter(const CDirChangeNotification& n, uint32_t flags, const std::vector<std::string>& include,
                           const std::vector<std::string>& exclude, size_t partialOffset);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  CMapStrToInt ignoredExts_{47};
  uint32_t filterFlags_ = 8;
};
