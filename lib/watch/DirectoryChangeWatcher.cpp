// The watcher's core: the list of watched roots, the reading thread, the
// pairing of moves, the names that are never reported, the notification
// queue and its delivery (see DirectoryChangeWatcher.h).
#include "watch/DirectoryChangeWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "log/LogMgr.h"
#include "paths/PathMgr.h"
#include "platform/Messages.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/StringPattern.h"
#include "watch/WatchBackend.h"

using Clock = std::chrono::steady_clock;
using watch::RawEvent;

namespace {

// Byte-wise prefix test. Roots end in "/", so "/a/" is not a prefix of "/ab/".
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Uses lstat(), so a symbolic link to a folder does not count as a folder here.
bool IsFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits at ';' and drops empty pieces: "*.txt;;*.md" gives two patterns and "" gives none.
std::vector<std::string> SplitPatterns(const std::string& filter) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= filter.size()) {
    size_t end = filter.find(';', start);
    if (end == std::string::npos) end = filter.size();
    if (end > start) out.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// One pattern matching the whole text is enough.
bool AnyMatches(const std::vector<std::string>& patterns, std::string_view text) {
  for (const std::string& p : patterns)
    if (CStringPattern::StringMatchesPattern(text, p)) return true;
  return false;
}

// How long the reading thread lets events gather once the first is there.
constexpr std::chrono::milliseconds kReadGathering{25};

// Gives -1 when the file cannot be read or holds no number.
int ReadProcInt(const char* file) {
  std::ifstream in(file);
  int value = -1;
  in >> value;
  return value;
}

}  // namespace

// One watched folder tree.
struct WatchRoot {
  std::string folder;  // ends in "/"
  CDirectoryChangeHandler* handler = nullptr;
  bool subtree = true;
  // Replaced in WatchDirectory by the watcher's filter flags, which are never 0.
  uint32_t flags = 8;
  std::vector<std::string> include, exclude;
  // Where pattern matching starts in the reported text: the root folder's length with
  // kFilterPartialPath, else 0.
  size_t partialOffset = 0;
};

struct CDirectoryChangeWatcher::Impl {
  explicit Impl(CDirectoryChangeWatcher& owner, bool appHasGUI, eWatchBackend wanted)
      : self(owner), gui(appHasGUI), wantedBackend(wanted) {}

  CDirectoryChangeWatcher& self;
  const bool gui;
  const eWatchBackend wantedBackend;
  CLogMgr* log = nullptr;
  CPathMgr* paths = nullptr;
  // 15 minutes between rescans of unwatched folders.
  std::chrono::milliseconds rescanInterval{15 * 60 * 1000};
  // Passed to each back end. With 0, LogUnwatched reports the limit read from /proc instead.
  int testLimit = 0;

  // Roots, back end and reading state: guarded by `mu`.
  mutable std::mutex mu;
  std::vector<std::shared_ptr<WatchRoot>> roots;
  std::unique_ptr<watch::WatchBackend> backend;
  std::string backendName;
  bool hasPending = false;  // a moved-from waiting for its moved-to
  // Waits for a moved-to with the same cookie. It is flushed as a removal after 20 ms or at the
  // next other event.
  RawEvent pending;
  Clock::time_point pendingSince;
  std::string lastModified;  // repeated writes to one file in one read are reported once
  // unwatched holds folders that could not be watched and are rescanned periodically.
  // newlyUnwatched holds those added since LogUnwatched last ran.
  std::set<std::string> unwatched, newlyUnwatched;
  bool limitLogged = false;
  // Zero until LogUnwatched first sees unwatched folders.
  Clock::time_point nextRescan;

  std::thread reader;
  // An eventfd; writing to it wakes the reading thread's poll.
  int wakeFd = -1;
  std::atomic<bool> stopping{false};
  // Atomic because other threads set these without mu while the reading thread reads them between
  // polls.
  std::atomic<bool> paused{false};

  // The delivery queue.
  std::mutex qmu;
  std::condition_variable qcv;
  std::deque<std::unique_ptr<CDirChangeNotification>> queue;
  platform::MessageLoop* loop = nullptr;
  std::thread deliverer;
  bool delivererStop = false;
  // The thread that runs Dispatch: the watcher's own delivery thread, or the caller of
  // SetDeliveryLoop. A stop asked on this thread dispatches instead of waiting.
  std::thread::id deliveryThread;
  uint64_t nextTicket = 0;
  uint64_t dispatchedTicket = 0;

  // --- Back end --------------------------------------------------------------------
  int EnsureStarted() {
    // Called under mu. Once a back end exists, further calls do nothing, so the threads start only
    // once.
    if (backend) return 0;
    watch::BackendHost host;
    host.folderWanted = [this](const std::string& f) { return FolderWanted(f); };
    // Folders outside every root or the path rules get no interest. Folders whose files are not
    // indexed are followed only for their subfolders.
    host.folderInterest = [this](const std::string& f) {
      if (!RootOf(f) || !FolderWanted(f)) return watch::kInterestNone;
      return Indexed(f) ? watch::kInterestAll : watch::kInterestFolders;
    };
    // Only a folder new to unwatched goes into newlyUnwatched, so each one is logged at most once.
    host.folderUnwatched = [this](const std::string& f) {
      if (unwatched.insert(f).second) newlyUnwatched.insert(f);
    };
    // Unless inotify is asked for, fanotify is tried first. If it fails, inotify follows, except
    // when fanotify was asked for by name; then the error is returned.
    if (wantedBackend != eWatchBackend::kInotify) {
      watch::BackendStart fanotify = watch::MakeFanotifyBackend(host);
      backend = std::move(fanotify.backend);
      if (!backend && wantedBackend == eWatchBackend::kFanotify) {
        Log("CDirectoryChangeWatcher: fanotify cannot be used: " + fanotify.status.message());
        // The back end's errnum when it gave one, else EPERM; the inotify path below falls back to
        // EMFILE.
        return fanotify.errnum ? fanotify.errnum : EPERM;
      }
      if (!backend && log && log->AppLogIsEnabled())
        log->WriteAppLog("CDirectoryChangeWatcher: fanotify not used (" + fanotify.status.message() +
                         "), inotify instead");
    }
    if (!backend) {
      watch::BackendStart inotify = watch::MakeInotifyBackend(host);
      backend = std::move(inotify.backend);
      if (!backend) return inotify.errnum ? inotify.errnum : EMFILE;
    }
    // A test limit set before the start reaches the new back end here.
    backend->SetWatchLimitForTesting(testLimit);
    backendName = backend->Name();
    Log("CDirectoryChangeWatcher: watching with " + backendName);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader = std::thread([this] { ReadLoop(); });
    // Without a GUI, a thread of its own delivers. The wait makes sure deliveryThread is set
    // before any caller compares against it.
    if (!gui) {
      deliverer = std::thread([this] { DeliveryLoop(); });
      std::unique_lock<std::mutex> lock(qmu);
      qcv.wait(lock, [this] { return deliveryThread != std::thread::id(); });
    }
    return 0;
  }

  void Shutdown() {
    // The reader stops first, so nothing more is posted. The delivery thread then drains the
    // queue, and the back end goes last, once no thread uses it.
    if (reader.joinable()) {
      stopping = true;
      uint64_t one = 1;
      (void)!write(wakeFd, &one, sizeof one);
      reader.join();
    }
    if (deliverer.joinable()) {
      {
        std::lock_guard<std::mutex> lock(qmu);
        delivererStop = true;
      }
      qcv.notify_all();
      deliverer.join();
    }
    if (wakeFd >= 0) close(wakeFd);
    wakeFd = -1;
    backend.reset();
  }

  void Log(const std::string& text) {
    if (log) log->AlwaysLog(text);
  }

  // Folders outside the path rules (or inside an omit folder) are never
  // watched.
  bool FolderWanted(const std::string& folder) {
    // Without a path manager, every folder is wanted.
    if (!paths) return true;
    if (paths->DetermineOp(folder) == pmSkip) return false;
    // Otherwise a folder is wanted exactly when ContainsOmitFolder returns true.
    return paths->ContainsOmitFolder(folder);
  }

  // Whether the path rules index the files of a folder (always without
  // rules).
  bool Indexed(const std::string& folder) {
    // Needs pmIndex plus the same ContainsOmitFolder test that FolderWanted uses.
    return !paths || (paths->DetermineOp(folder) == pmIndex && paths->ContainsOmitFolder(folder));
  }

  // The longest root folder that is a prefix of dir; a root without its subtree counts only for
  // its own folder. Example: with roots "/a/" (subtree) and "/a/b/" (no subtree), dir "/a/b/c/"
  // skips "/a/b/" and gets "/a/". Called under mu.
  std::shared_ptr<WatchRoot> RootOf(const std::string& dir) const {
    std::shared_ptr<WatchRoot> best;
    for (const auto& r : roots)
      if (StartsWith(dir, r->folder) && (!best || r->folder.size() > best->folder.size())) {
        if (!r->subtree && dir != r->folder) continue;
        best = r;
      }
    return best;
  }

  void LogUnwatched() {
    // Called under mu after a root is added and after each pass of the reading loop.
    if (newlyUnwatched.empty()) return;
    // The long message is written once per watcher; folders unwatched later are only cleared from
    // newlyUnwatched.
    if (!limitLogged) {
      limitLogged = true;
      std::string list;
      int shown = 0;
      for (const std::string& f : newlyUnwatched) {
        // At most 20 names are listed: with 25 folders, the list shows 20 and then " ... (25
        // folders)".
        if (shown++ == 20) {
          list += StrFormat(" ... (%d folders)", static_cast<int>(newlyUnwatched.size()));
          break;
        }
        list += (list.empty() ? "" : ", ") + f;
      }
      const int limit = testLimit > 0 ? testLimit : ReadProcInt("/proc/sys/fs/inotify/max_user_watches");
      // The minutes are the interval divided by 60000, at least 1; the default interval shows 15.
      Log(StrFormat("CDirectoryChangeWatcher: the watch limit is reached (%d watches in use, limit %d; raise "
                    "fs.inotify.max_user_watches): these folders are not watched and are rescanned every %d "
                    "minutes: %s",
                    backend ? backend->WatchCount() : 0, limit,
                    static_cast<int>(std::max<int64_t>(1, rescanInterval.count() / 60000)), list.c_str()));
    }
    newlyUnwatched.clear();
    // Set only the first time; RescanUnwatched moves it on afterwards.
    if (nextRescan == Clock::time_point()) nextRescan = Clock::now() + rescanInterval;
  }

  // --- Reading -------------------------------------------------------------------------
  void ReadLoop() {
    // Reused between reads so it keeps its capacity.
    std::vector<RawEvent> events;
    while (!stopping) {
      // -1 waits without end. A pending move shortens the wait to 20 ms so it can be flushed.
      // Unwatched folders shorten it to the time left before the next rescan, at most 60 s.
      int timeout = -1;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (hasPending) timeout = 20;
        if (!unwatched.empty()) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextRescan - Clock::now()).count();
          left = std::max<int64_t>(0, left);
          timeout = timeout < 0 ? static_cast<int>(std::min<int64_t>(left, 60000)) : std::min<int>(timeout, left);
        }
      }
      // While paused, the back end's descriptor is -1, which poll skips. The 50 ms wake-up lets
      // the thread notice when the pause ends.
      if (paused) timeout = timeout < 0 ? 50 : std::min(timeout, 50);
      pollfd fds[2] = {{paused ? -1 : backend->Fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
      int n = poll(fds, 2, timeout);
      // A stop is checked right after the poll, before any lock is taken.
      if (stopping) break;
      // An interrupted poll loops again; any other error ends the reading thread.
      if (n < 0 && errno != EINTR) break;
      // Events seldom come alone (a file written in many pieces, a build, an
      // archive unpacked): a moment's wait lets the kernel merge repeats and
      // one read take what follows, instead of a wake-up for each. A stop or
      // a pause still ends the wait at once.
      if (n > 0 && (fds[0].revents & POLLIN) && !(fds[1].revents & POLLIN)) {
        // Only the eventfd is polled during the 25 ms, so a stop or a pause cuts the wait short
        // while events keep piling up.
        pollfd wake = {wakeFd, POLLIN, 0};
        if (poll(&wake, 1, static_cast<int>(kReadGathering.count())) > 0) fds[1].revents |= POLLIN;
      }
      // Everything below runs under mu, which WatchDirectory, StopRoot and CatchUp also take.
      std::lock_guard<std::mutex> lock(mu);
      // A pause asked while the poll waited holds from now on.
      if (n > 0 && (fds[0].revents & POLLIN) && !paused) ReadAndProcess(events);
      if (fds[1].revents & POLLIN) {
        // Reading the eventfd resets its counter, so the next poll does not return at once.
        uint64_t v;
        (void)!read(wakeFd, &v, sizeof v);
      }
      // No moved-to came within 20 ms, so the move is reported as a removal.
      if (hasPending && Clock::now() - pendingSince >= std::chrono::milliseconds(20)) FlushPendingMove();
      if (!unwatched.empty() && Clock::now() >= nextRescan) RescanUnwatched();
      LogUnwatched();
    }
  }

  // Reads what waits in the kernel and turns it into notifications; under `mu`.
  void ReadAndProcess(std::vector<RawEvent>& events) {
    events.clear();
    backend->Read(events);
    lastModified.clear();  // repeats are merged within one read only
    for (RawEvent& e : events) Process(e);
  }

  void Process(RawEvent& e) {
    // An overflow loses unknown changes. The pending move is flushed first so it keeps its place,
    // then every root is told to rescan its whole tree.
    if (e.type == RawEvent::kOverflow) {
      FlushPendingMove();
      Log("CDirectoryChangeWatcher: the kernel's event queue overflowed; every watched folder is rescanned");
      for (const auto& r : roots) {
        backend->FolderAppeared(r->folder);  // watches for folders made meanwhile
        Post(r, CDirChangeNotification::kRescan, "", r->folder, "", wrOverflow);
      }
      return;
    }
    // A moved-to must follow its moved-from directly; any other event in between ends the move as
    // a removal.
    if (e.type != RawEvent::kMovedTo && hasPending) FlushPendingMove();
    // A rename event carries both sides at once, in newDir and newName.
    if (e.type == RawEvent::kRename && !(RootOf(e.dir) && FolderWanted(e.dir))) {
      // Moved in from where nothing is watched: an addition.
      e.type = RawEvent::kCreate;
      e.dir = e.newDir;
      e.name = e.newName;
    }
    std::shared_ptr<WatchRoot> root = RootOf(e.dir);
    // Outside what is watched: a moved-to here cannot pair with a watched moved-from, so that move
    // is flushed as a removal.
    if (!root || !FolderWanted(e.dir)) {
      if (e.type == RawEvent::kMovedTo && hasPending) FlushPendingMove();
      return;  // outside the roots or the path rules
    }
    // Files of a folder that is only passed through on the way to the
    // indexed ones (the root "/", "/tmp/", a home) change all the time and
    // concern no one: they are dropped here, before they wake the client.
    if (!e.isDir && !Indexed(e.dir) &&
        (e.type == RawEvent::kCreate || e.type == RawEvent::kDelete || e.type == RawEvent::kModify))
      return;
    const std::string full = e.dir + e.name;
    switch (e.type) {
      case RawEvent::kCreate:
        // A new folder gets its watches before its addition is posted.
        if (e.isDir) backend->FolderAppeared(full + "/");
        FileEvent(root, CDirChangeNotification::kAdded, full);
        ParentModified(root, e.dir);
        break;
      case RawEvent::kDelete:
        if (e.isDir) backend->FolderGone(full + "/");
        FileEvent(root, CDirChangeNotification::kRemoved, full);
        ParentModified(root, e.dir);
        break;
      case RawEvent::kModify:
        if (e.isDir) break;  // a folder's own attributes
        // Worked case: modifies of a, a, b, a report a, b, a.
        if (lastModified == full) break;
        FileEvent(root, CDirChangeNotification::kModified, full);
        lastModified = full;
        // return, not break: this is the one case that keeps lastModified past the clear at the
        // end.
        return;
      case RawEvent::kMovedFrom:
        // Held until its moved-to arrives, or until the 20 ms flush or the next other event ends
        // it.
        pending = e;
        hasPending = true;
        pendingSince = Clock::now();
        break;
      case RawEvent::kMovedTo:
        // Moves pair by cookie. A moved-to that does not match flushes the pending move and counts
        // as an addition.
        if (hasPending && pending.cookie == e.cookie) {
          hasPending = false;
          Renamed(root, pending.dir, pending.name, e.dir, e.name, e.isDir);
        } else {
          if (hasPending) FlushPendingMove();
          if (e.isDir) backend->FolderAppeared(full + "/");
          FileEvent(root, CDirChangeNotification::kAdded, full);
          ParentModified(root, e.dir);
        }
        break;
      case RawEvent::kRename: {
        std::shared_ptr<WatchRoot> to = RootOf(e.newDir);
        // The target side decides: inside a wanted root the event is a rename, otherwise a
        // removal.
        if (to && FolderWanted(e.newDir)) {
          Renamed(root, e.dir, e.name, e.newDir, e.newName, e.isDir);
        } else {  // moved out of what is watched
          if (e.isDir) backend->FolderGone(full + "/");
          FileEvent(root, CDirChangeNotification::kRemoved, full);
          ParentModified(root, e.dir);
        }
        break;
      }
      case RawEvent::kOverflow:
        break;
    }
    lastModified.clear();
  }

  // For a folder, the back end moves its watches first. The rename notice is posted only when
  // MonitorThisFile accepts newFull; both parent folders are reported modified either way.
  void Renamed(const std::shared_ptr<WatchRoot>& root, const std::string& oldDir, const std::string& oldName,
               const std::string& newDir, const std::string& newName, bool isDir) {
    const std::string oldFull = oldDir + oldName, newFull = newDir + newName;
    if (isDir) backend->FolderMoved(oldFull + "/", newFull + "/");
    if (self.MonitorThisFile(newFull)) {
      std::string first, second;
      // first and second describe the old path; newPath carries the new one whole.
      Split(oldFull, &first, &second);
      Post(root, CDirChangeNotification::kRenamed, first, second, newFull, 0);
    }
    ParentModified(root, oldDir);
    if (newDir != oldDir) ParentModified(root, newDir);
  }

  // A move out of the watched folders (no moved-to came): the entry is gone.
  void FlushPendingMove() {
    if (!hasPending) return;
    hasPending = false;
    std::shared_ptr<WatchRoot> root = RootOf(pending.dir);
    // A pending move whose folder no longer lies under any root is dropped.
    if (!root) return;
    const std::string full = pending.dir + pending.name;
    if (pending.isDir) backend->FolderGone(full + "/");
    FileEvent(root, CDirChangeNotification::kRemoved, full);
    ParentModified(root, pending.dir);
  }

  // first/second of a full path (see CDirectoryChangeHandler).
  void Split(const std::string& full, std::string* first, std::string* second) const {
    // Split asks the disk. A removed folder no longer exists, so with a path manager it is
    // reported like a file (folder and name). Without one, it is reported as its full path with no
    // trailing "/".
    if (paths && !IsFolder(full)) {
      CFileHelper::SplitPathFile(full, *first, *second);
      return;
    }
    *first = full;
    if (IsFolder(full)) CFileHelper::EnsureTrailingBackSlash(*first);
    second->clear();
  }

  void FileEvent(const std::shared_ptr<WatchRoot>& root, int kind, const std::string& full) {
    std::string first, second;
    Split(full, &first, &second);
    // With a path manager, names that MonitorThisFile rejects are dropped here. Without one,
    // second is empty and nothing is dropped.
    if (paths && !second.empty() && !self.MonitorThisFile(second)) return;
    Post(root, kind, first, second, "", 0);
  }

  // Windows reports the folder whose entries changed as modified itself
  // (below the watched folder); the monitor's folder rules rely on it.
  void ParentModified(const std::shared_ptr<WatchRoot>& root, const std::string& dir) {
    // Neither the root itself nor a folder whose files are not indexed is reported.
    if (dir == root->folder || !Indexed(dir)) return;
    FileEvent(root, CDirChangeNotification::kModified, dir);
  }

  void RescanUnwatched() {
    std::set<std::string> folders;
    // The swap empties unwatched before the round, so folders reported unwatched again while it
    // runs go into the next round.
    folders.swap(unwatched);
    for (const std::string& f : folders) {
      std::shared_ptr<WatchRoot> root = RootOf(f);
      // Folders whose root was removed meanwhile are dropped.
      if (!root) continue;
      backend->FolderAppeared(f);  // watched again when watches are free
      Post(root, CDirChangeNotification::kRescan, "", f, "", wrUnwatched);
    }
    newlyUnwatched.clear();  // already reported once
    // The next round comes a full interval after this one.
    nextRescan = Clock::now() + rescanInterval;
  }

  // --- Delivery --------------------------------------------------------------------
  uint64_t Post(const std::shared_ptr<WatchRoot>& root, int kind, std::string first, std::string second,
                std::string newPath, int error) {
    // Called under mu by the reading code, WatchDirectory and StopRoot. Returns the stop ticket,
    // or 0 for every other kind.
    auto n = std::make_unique<CDirChangeNotification>();
    n->handler = root->handler;
    n->kind = kind;
    n->first = std::move(first);
    n->second = std::move(second);
    n->newPath = std::move(newPath);
    n->error = error;
    n->root = root->folder;
    // The notification holds the root itself, so its patterns and flags stay valid after StopRoot
    // erases it from roots.
    n->filter = root;
    bool wasEmpty;
    uint64_t ticket = 0;
    {
      std::lock_guard<std::mutex> lock(qmu);
      // Tickets are handed out under qmu in queue order, so reaching one dispatchedTicket means
      // every lower ticket was dispatched too.
      if (kind == CDirChangeNotification::kWatchStopped) n->stopTicket = ticket = ++nextTicket;
      wasEmpty = queue.empty();
      queue.push_back(std::move(n));
    }
    if (loop) {
      // Only the first notification of a batch posts a message; one Dispatch then drains the whole
      // queue.
      if (wasEmpty) loop->Post(kDelayedNotificationMessage);
    } else {
      qcv.notify_all();
    }
    return ticket;
  }

  void DeliveryLoop() {
    {
      std::lock_guard<std::mutex> lock(qmu);
      // Recorded under qmu and announced, which ends the wait in EnsureStarted.
      deliveryThread = std::this_thread::get_id();
    }
    qcv.notify_all();
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(qmu);
        qcv.wait(lock, [this] { return delivererStop || !queue.empty(); });
        // Returns only when stopped and empty, so notifications queued before Shutdown are still
        // delivered.
        if (queue.empty() && delivererStop) return;
      }
      // Dispatch runs with qmu released.
      Dispatch();
    }
  }

  void Dispatch() {
    for (;;) {
      std::unique_ptr<CDirChangeNotification> n;
      {
        // Each notification is taken out under qmu and delivered without it, so a handler may call
        // into the watcher, which posts under qmu.
        std::lock_guard<std::mutex> lock(qmu);
        if (queue.empty()) return;
        n = std::move(queue.front());
        queue.pop_front();
      }
      Deliver(*n);
      // After a stop notice, the waiters in WaitStopDispatched are woken.
      if (n->stopTicket) {
        {
          std::lock_guard<std::mutex> lock(qmu);
          dispatchedTicket = std::max(dispatchedTicket, n->stopTicket);
        }
        qcv.notify_all();
      }
    }
  }

  static void Deliver(CDirChangeNotification& n) {
    CDirectoryChangeHandler* h = n.handler;
    // Post sets filter on every notification it makes.
    const WatchRoot& root = *n.filter;
    if (!h || !Deliverable(n, root)) return;
    // Set before each call so the handler can ask which root the change came under.
    h->SetChangedDirectoryName(n.root);
    switch (n.kind) {
      case CDirChangeNotification::kAdded: h->On_FileAdded(n.first, n.second); break;
      case CDirChangeNotification::kRemoved: h->On_FileRemoved(n.first, n.second); break;
      case CDirChangeNotification::kModified: h->On_FileModified(n.first, n.second); break;
      // oldFull is rebuilt from first and second.
      case CDirChangeNotification::kRenamed: h->On_FileNameChanged(n.first, n.first + n.second, n.newPath); break;
      case CDirChangeNotification::kReadError: h->On_ReadDirectoryChangesError(n.error, n.second); break;
      case CDirChangeNotification::kWatchStarted: h->On_WatchStarted(n.error, n.second); break;
      case CDirChangeNotification::kRescan: h->On_RescanNeeded(static_cast<eWatchRescan>(n.error), n.second); break;
      // If the exception left Dispatch, dispatchedTicket would not advance and the stopping caller
      // would wait out its full 30 s.
      case CDirChangeNotification::kWatchStopped:
        try {
          h->On_WatchStopped(n.second);
        } catch (...) {
          // The stop must complete whatever the handler does.
        }
        break;
    }
  }

  static bool Deliverable(const CDirChangeNotification& n, const WatchRoot& root) {
    const uint32_t flags = root.flags;
    // Order: kFilterNoPatterns with kFilterNeverAskClient passes everything, and watch events
    // (read error, started, stopped, rescan) always pass. Otherwise kFilterAskClientFirst asks the
    // client before the patterns, the patterns apply, and with neither ask flag the client is
    // asked after them. The client is asked at most once.
    if ((flags & kFilterNoPatterns) && (flags & kFilterNeverAskClient)) return true;
    if (n.kind >= CDirChangeNotification::kReadError) return true;
    if ((flags & kFilterAskClientFirst) && !(flags & kFilterNeverAskClient) &&
        !n.handler->On_FilterNotification(n.kind, n.second, n.newPath))
      return false;
    if (!PassesFilter(n, flags, root.include, root.exclude, root.partialOffset)) return false;
    if (!(flags & (kFilterAskClientFirst | kFilterNeverAskClient)))
      return n.handler->On_FilterNotification(n.kind, n.second, n.newPath);
    return true;
  }

  // Waits until the stop notification `ticket` has been dispatched; on the
  // delivery thread itself it dispatches what waits.
  void WaitStopDispatched(uint64_t ticket) {
    // On the delivery thread no one else would dispatch, so waiting would only run into the
    // time-out; it dispatches the queue itself instead.
    if (std::this_thread::get_id() == deliveryThread) {
      Dispatch();
      return;
    }
    // At most 6 slices of 5 s, 30 s in all.
    std::unique_lock<std::mutex> lock(qmu);
    // Bounded: a delivery loop that no longer runs must not hang the caller.
    for (int slice = 0; slice < 6 && dispatchedTicket < ticket; ++slice)
      qcv.wait_for(lock, std::chrono::seconds(5), [&] { return dispatchedTicket >= ticket; });
  }

  bool StopRoot(std::shared_ptr<WatchRoot> root) {
    uint64_t ticket = 0;
    {
      // Under mu, the root leaves roots, its pending move is forgotten, the back end drops its
      // watches, and its unwatched folders are removed.
      std::lock_guard<std::mutex> lock(mu);
      auto it = std::find(roots.begin(), roots.end(), root);
      if (it == roots.end()) return false;
      roots.erase(it);
      if (hasPending && StartsWith(pending.dir, root->folder)) hasPending = false;
      backend->RemoveRoot(root->folder);
      // RootOf runs after the erase, so an entry stays only when another root still covers it.
      for (auto u = unwatched.begin(); u != unwatched.end();)
        u = StartsWith(*u, root->folder) && !RootOf(*u) ? unwatched.erase(u) : std::next(u);
      if (!(root->flags & kFilterNoStopNotice))
        ticket = Post(root, CDirChangeNotification::kWatchStopped, "", root->folder, "", 0);
    }
    // The wait comes after mu is released, so the reading thread can go on while the handler gets
    // the stop notice.
    if (ticket) WaitStopDispatched(ticket);
    return true;
  }
};

// --- CDirectoryChangeWatcher -----------------------------------------------------------

CDirectoryChangeWatcher::CDirectoryChangeWatcher(bool appHasGUI, uint32_t filterFlags, eWatchBackend backend)
    : impl_(std::make_unique<Impl>(*this, appHasGUI, backend)), filterFlags_(filterFlags ? filterFlags : 8) {}

// Roots are stopped first, while delivery still runs, so their stop notices reach the handlers;
// then the threads end.
CDirectoryChangeWatcher::~CDirectoryChangeWatcher() {
  UnwatchAllDirectories();
  impl_->Shutdown();
}

// With a loop set, Post announces new notifications by posting a message to it. The calling thread
// becomes deliveryThread.
void CDirectoryChangeWatcher::SetDeliveryLoop(platform::MessageLoop* loop) {
  impl_->loop = loop;
  impl_->deliveryThread = std::this_thread::get_id();
}
void CDirectoryChangeWatcher::SetLog(CLogMgr* log) { impl_->log = log; }
void CDirectoryChangeWatcher::SetRescanInterval(std::chrono::milliseconds interval) {
  impl_->rescanInterval = interval;
}
void CDirectoryChangeWatcher::SetWatchLimitForTesting(int count) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->testLimit = count;
  // A running back end takes the new limit at once; otherwise EnsureStarted passes it on.
  if (impl_->backend) impl_->backend->SetWatchLimitForTesting(count);
}
void CDirectoryChangeWatcher::PauseReadingForTesting(bool paused) {
  impl_->paused = paused;
  if (impl_->wakeFd >= 0) {  // the reading thread takes it up at once
    uint64_t one = 1;
    (void)!write(impl_->wakeFd, &one, sizeof one);
  }
}
void CDirectoryChangeWatcher::SetPathMgr(CPathMgr* paths) {
  // Under mu, since the reading thread consults paths on every event.
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->paths = paths;
}

uint32_t CDirectoryChangeWatcher::SetFilterFlags(uint32_t flags) {
  uint32_t old = filterFlags_;
  // 0 becomes 8, the same default the constructor uses. Each root copies the flags when it is
  // added, so roots watched earlier keep theirs.
  filterFlags_ = flags ? flags : 8;
  return old;
}

int CDirectoryChangeWatcher::WatchDirectory(const std::string& folderIn, uint32_t notifyFilter,
                                            CDirectoryChangeHandler* handler, bool watchSubtree,
                                            const std::string& includeFilter, const std::string& excludeFilter) {
  // A root needs a folder, a non-zero notifyFilter and a handler; the errors come in the _W codes.
  if (folderIn.empty() || notifyFilter == 0 || !handler) return ERROR_INVALID_PARAMETER_W;
  std::string folder = folderIn;
  CFileHelper::EnsureTrailingBackSlash(folder);
  // lstat() rejects a symbolic link; the stat() fallback accepts a link that leads to a folder.
  if (!IsFolder(folder)) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_BAD_PATHNAME_W;
  }
  // Watching a folder again replaces its old root, which is stopped first, with its stop notice.
  if (IsWatchingDirectory(folder)) UnwatchDirectory(folder);

  auto root = std::make_shared<WatchRoot>();
  root->folder = folder;
  root->handler = handler;
  root->subtree = watchSubtree;
  root->flags = filterFlags_;
  root->include = SplitPatterns(includeFilter);
  root->exclude = SplitPatterns(excludeFilter);
  // With kFilterPartialPath, patterns see the path below the root: for "/home/u/" the offset is 8.
  root->partialOffset = (filterFlags_ & kFilterPartialPath) ? folder.size() : 0;

  int error = 0;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    error = impl_->EnsureStarted();
    if (error == 0) error = impl_->backend->AddRoot(folder, watchSubtree);
    // ENOSPC means the watch limit was reached. The root is still kept and served by the periodic
    // rescan, and the caller sees success.
    if (error == 0 || error == ENOSPC) {
      // A root beyond the watch limit is still served by the periodic rescan.
      impl_->roots.push_back(root);
      impl_->LogUnwatched();
      if (error == ENOSPC) error = 0;
    }
    // After any other error the root is left out, but the start notice still goes out carrying
    // that error; on success it carries 0.
    if (!(filterFlags_ & kFilterNoStartNotice)) impl_->Post(root, CDirChangeNotification::kWatchStarted, "", folder, "", error);
  }
  return error;
}

bool CDirectoryChangeWatcher::IsWatchingDirectory(const std::string& folderIn) const {
  std::string folder = folderIn;
  // Adds the same trailing "/" as the stored roots, so "/a" and "/a/" name one root.
  CFileHelper::EnsureTrailingBackSlash(folder);
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (const auto& r : impl_->roots)
    if (r->folder == folder) return true;
  return false;
}

bool CDirectoryChangeWatcher::UnwatchDirectory(const std::string& folderIn) {
  std::string folder = folderIn;
  CFileHelper::EnsureTrailingBackSlash(folder);
  std::vector<std::shared_ptr<WatchRoot>> found;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Roots are collected under mu and stopped after it is released, since StopRoot takes mu
    // itself and may wait for delivery.
    for (const auto& r : impl_->roots)
      if (r->folder == folder) found.push_back(r);
  }
  for (auto& r : found) impl_->StopRoot(r);
  return !found.empty();
}

bool CDirectoryChangeWatcher::UnwatchDirectory(CDirectoryChangeHandler* handler) {
  std::vector<std::shared_ptr<WatchRoot>> found;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (const auto& r : impl_->roots)
      if (r->handler == handler) found.push_back(r);
  }
  for (auto& r : found) impl_->StopRoot(r);
  // True even when the handler watched nothing.
  return true;
}

bool CDirectoryChangeWatcher::UnwatchAllDirectories() {
  std::vector<std::shared_ptr<WatchRoot>> found;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Without a back end no root was ever added, so there is nothing to stop.
    if (!impl_->backend) return false;
    found = impl_->roots;
  }
  for (auto& r : found) impl_->StopRoot(r);
  return true;
}

int CDirectoryChangeWatcher::StartReading() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Starts the back end and the threads without any root; a second call does nothing.
  return impl_->EnsureStarted();
}

// Delivers every queued notification on the calling thread.
void CDirectoryChangeWatcher::DispatchNotifications() { impl_->Dispatch(); }

void CDirectoryChangeWatcher::CatchUp() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (!impl_->backend) return;
    std::vector<RawEvent> events;
    // Reads whatever is waiting on the calling thread, under the same mu as the reading thread, so
    // the two never process events at once.
    impl_->ReadAndProcess(events);
    if (impl_->hasPending) {  // the reading thread's wait must end in time to flush it
      uint64_t one = 1;
      (void)!write(impl_->wakeFd, &one, sizeof one);
    }
  }
  // Only the delivery thread dispatches here; on other threads the notifications wait for it.
  if (std::this_thread::get_id() == impl_->deliveryThread) impl_->Dispatch();
}

std::string CDirectoryChangeWatcher::BackendName() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->backendName;
}

int CDirectoryChangeWatcher::WatchCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->backend ? impl_->backend->WatchCount() : 0;
}

int CDirectoryChangeWatcher::UnwatchedCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return static_cast<int>(impl_->unwatched.size());
}

bool CDirectoryChangeWatcher::GetExtension(const std::string& name, std::string& ext) {
  ext.clear();
  size_t dot = name.rfind('.');
  // The extension keeps its dot: "a.txt" gives ".txt" and ".bashrc" gives ".bashrc". No dot, or a
  // dot at the end, gives false and an empty ext.
  if (dot == std::string::npos || dot + 1 >= name.size()) return false;
  ext = name.substr(dot);
  return true;
}

bool CDirectoryChangeWatcher::MonitorThisFile(const std::string& name) const {
  if (name.empty()) return false;
  // Names starting with '~' or '$', or ending in '~', are not reported.
  if (name[0] == '~' || name[0] == '$' || name.back() == '~') return false;
  std::string ext;
  // Names without an extension are always reported.
  if (!GetExtension(name, ext)) return true;
  // The length and first-letter test only shortens the three exact, case-sensitive name checks (10
  // and 15 characters).
  if ((name.size() == 10 || name.size() == 15) && (name[0] == 'n' || name[0] == 'N') &&
      (name == "NTUSER.DAT" || name == "ntuser.dat.LOG1" || name == "ntuser.dat.LOG2"))
    return false;
  // ignoredExts_ is looked up with the dot included.
  return !ignoredExts_.Contains(ext);
}

bool CDirectoryChangeWatcher::PassesFilter(const CDirChangeNotification& n, uint32_t flags,
                                           const std::vector<std::string>& include,
                                           const std::vector<std::string>& exclude, size_t partialOffset) {
  // kFilterNameOnly matches after the last '/' of second, kFilterPartialPath from the root's
  // offset, and otherwise the whole text. Example with kFilterNameOnly: second "/home/u/a.txt" is
  // tested as "a.txt" and matches the include pattern "*.txt".
  if (flags & kFilterNoPatterns) return true;
  size_t start = 0;
  if (flags & kFilterNameOnly) {
    size_t slash = n.second.rfind('/');
    start = slash == std::string::npos ? 0 : slash + 1;
  } else if (flags & kFilterPartialPath) {
    start = partialOffset;
  }
  auto passes = [&](const std::string& text) {
    // A start beyond the text is matched against the empty text.
    std::string_view rest = start < text.size() ? std::string_view(text).substr(start) : std::string_view();
    // No include patterns means everything is included; an exclude match wins over an include
    // match.
    bool included = include.empty() || AnyMatches(include, rest);
    bool excluded = !exclude.empty() && AnyMatches(exclude, rest);
    return included && !excluded;
  };
  if (passes(n.second)) return true;
  // A rename passes when either its old name or its new path passes.
  return n.kind == CDirChangeNotification::kRenamed && passes(n.newPath);
}
