// The fanotify back end: one filesystem mark per mounted filesystem of the
// roots instead of a watch per folder, so there is no per-folder limit and
// no set-up walk. Events name the folder by a file handle and the entry by
// its name; the folder's path is found by opening the handle. Events of
// folders outside the roots are dropped by the core at once. Needs
// CAP_SYS_ADMIN and a kernel with directory-entry events and rename
// records (5.17 or later here, for FAN_RENAME).
#define _GNU_SOURCE 1
#include <fcntl.h>
#include <limits.h>
#include <mntent.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "watch/WatchBackend.h"

#ifndef FAN_RENAME
#define FAN_RENAME 0x10000000
#endif
#ifndef FAN_REPORT_TARGET_FID
#define FAN_REPORT_TARGET_FID 0x00001000
#endif
#ifndef FAN_EVENT_INFO_TYPE_OLD_DFID_NAME
#define FAN_EVENT_INFO_TYPE_OLD_DFID_NAME 10
#define FAN_EVENT_INFO_TYPE_NEW_DFID_NAME 12
#endif

namespace watch {
namespace {

constexpr uint64_t kMask = FAN_CREATE | FAN_DELETE | FAN_RENAME | FAN_MODIFY | FAN_CLOSE_WRITE | FAN_ATTRIB | FAN_ONDIR;
constexpr unsigned kInitFlags = FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME |
                                FAN_REPORT_FID | FAN_REPORT_TARGET_FID;

std::string FsidKey(const __kernel_fsid_t& fsid) { return std::string(reinterpret_cast<const char*>(&fsid), sizeof fsid); }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

class FanotifyBackend : public WatchBackend {
 public:
  FanotifyBackend(BackendHost host, int fd) : host_(std::move(host)), fd_(fd), buf_(new char[kReadBytes]) {}
  ~FanotifyBackend() override {
    for (auto& [key, mfd] : mountFds_) close(mfd);
    close(fd_);
  }
  const char* Name() const override { return "fanotify"; }
  int Fd() const override { return fd_; }
  int WatchCount() const override { return static_cast<int>(marks_.size()); }

  int AddRoot(const std::string& folder, bool) override {
    int error = Mark(folder);
    if (error) return error;
    // Filesystems mounted below the root that the rules reach.
    if (FILE* mounts = setmntent("/proc/self/mounts", "r")) {
      while (mntent* m = getmntent(mounts)) {
        std::string dir = m->mnt_dir;
        if (dir.back() != '/') dir += '/';
        if (dir != folder && StartsWith(dir, folder) && host_.folderWanted(dir)) Mark(dir);
      }
      endmntent(mounts);
    }
    roots_.insert(folder);
    cache_.clear();  // what matters of a folder depends on the roots
    return 0;
  }
  void RemoveRoot(const std::string& folder) override {
    roots_.erase(folder);
    cache_.clear();
    if (!roots_.empty()) return;  // marks are per filesystem: kept while any root is watched
    for (const std::string& path : marks_) fanotify_mark(fd_, FAN_MARK_REMOVE | FAN_MARK_FILESYSTEM, kMask, AT_FDCWD, path.c_str());
    marks_.clear();
    for (auto& [key, mfd] : mountFds_) close(mfd);
    mountFds_.clear();
  }
  // The folders' names are looked up again after a move as the events are
  // read (see Translate); a folder that is gone is simply not met again.
  void FolderAppeared(const std::string&) override {}
  void FolderGone(const std::string&) override {}
  void FolderMoved(const std::string&, const std::string&) override {}

  void Read(std::vector<RawEvent>& events) override {
    for (;;) {
      ssize_t n = read(fd_, buf_.get(), kReadBytes);
      if (n <= 0) return;
      auto* md = reinterpret_cast<fanotify_event_metadata*>(buf_.get());
      for (; FAN_EVENT_OK(md, n); md = FAN_EVENT_NEXT(md, n)) {
        if (md->vers != FANOTIFY_METADATA_VERSION) continue;
        if (md->fd >= 0) close(md->fd);
        Translate(*md, events);
      }
    }
  }

 private:
  // One read takes up to this many bytes of events: on a busy filesystem
  // (a build next door) few large reads cost less than many small ones.
  static constexpr size_t kReadBytes = 256 * 1024;
  // Folders remembered by their directory handle; beyond this the memory
  // is given back and the folders are looked up again as they are met.
  static constexpr size_t kCacheLimit = 16384;

  // A folder met in an event: its path now and what of it matters.
  struct Folder {
    std::string path;  // ends in "/"
    int interest = kInterestNone;
  };

  int Mark(const std::string& folder) {
    struct statfs sfs;
    if (statfs(folder.c_str(), &sfs) != 0) return errno;
    __kernel_fsid_t fsid;
    std::memcpy(&fsid, &sfs.f_fsid, sizeof fsid);
    const std::string key = FsidKey(fsid);
    if (mountFds_.count(key)) return 0;
    if (fanotify_mark(fd_, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kMask, AT_FDCWD, folder.c_str()) != 0) return errno;
    int mfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mfd < 0) return errno;
    mountFds_[key] = mfd;
    marks_.insert(folder);
    return 0;
  }

  // The folder a directory handle names; null when it cannot be found
  // (gone meanwhile). A folder met before costs one lookup and no system
  // call, so the events of a busy filesystem outside the roots are dropped
  // for the price of a hash: the handle's bytes go into a reused key.
  const Folder* DoFolderOf(const __kernel_fsid_t& fsid, file_handle* handle) {
    key_.assign(reinterpret_cast<const char*>(&fsid), sizeof fsid);
    key_.append(reinterpret_cast<const char*>(&handle->handle_type), sizeof handle->handle_type);
    key_.append(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
    auto hit = cache_.find(key_);
    if (hit != cache_.end()) return &hit->second;
    auto m = mountFds_.find(FsidKey(fsid));
    if (m == mountFds_.end()) return nullptr;
    int dfd = open_by_handle_at(m->second, handle, O_PATH | O_CLOEXEC);
    if (dfd < 0) return nullptr;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dfd);
    ssize_t len = readlink(link, path, sizeof path - 1);
    close(dfd);
    if (len <= 0) return nullptr;
    Folder folder;
    folder.path.assign(path, static_cast<size_t>(len));
    if (!StartsWith(folder.path, "/") || folder.path.find(" (deleted)") != std::string::npos) return nullptr;
    if (folder.path.back() != '/') folder.path += '/';
    folder.interest = host_.folderInterest ? host_.folderInterest(folder.path) : kInterestAll;
    return &cache_.emplace(key_, std::move(folder)).first->second;
  }

  void Translate(const fanotify_event_metadata& md, std::vector<RawEvent>& events) {
    if (md.mask & FAN_Q_OVERFLOW) {
      RawEvent r;
      r.type = RawEvent::kOverflow;
      events.push_back(r);
      cache_.clear();
      return;
    }
    // Emptied only between events, so the folders found for this one stay.
    if (cache_.size() >= kCacheLimit) cache_.clear();
    const bool isDir = (md.mask & FAN_ONDIR) != 0;
    const Folder *dir = nullptr, *oldDir = nullptr, *newDir = nullptr;
    const char *name = nullptr, *oldName = nullptr, *newName = nullptr;
    const char* p = reinterpret_cast<const char*>(&md) + md.metadata_len;
    const char* end = reinterpret_cast<const char*>(&md) + md.event_len;
    while (p + sizeof(fanotify_event_info_header) <= end) {
      auto* hdr = reinterpret_cast<const fanotify_event_info_header*>(p);
      if (hdr->len == 0) break;
      const int type = hdr->info_type;
      if (type == FAN_EVENT_INFO_TYPE_DFID_NAME || type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME ||
          type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME) {
        auto* fid = reinterpret_cast<const fanotify_event_info_fid*>(p);
        auto* handle = reinterpret_cast<file_handle*>(const_cast<unsigned char*>(fid->handle));
        const char* entry = reinterpret_cast<const char*>(handle->f_handle) + handle->handle_bytes;
        const Folder* folder = DoFolderOf(fid->fsid, handle);
        if (type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME) {
          oldDir = folder, oldName = entry;
        } else if (type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME) {
          newDir = folder, newName = entry;
        } else {
          dir = folder, name = entry;
        }
      }
      p += hdr->len;
    }
    // A folder's entries matter where the rules pass through it, a file's
    // only where they index it.
    const int needed = isDir ? kInterestFolders : kInterestAll;
    auto matters = [needed](const Folder* f) { return f && f->interest >= needed; };
    if (md.mask & FAN_RENAME) {
      // A folder moved: the names of it and everything below it changed,
      // unless it went from one place outside the roots to another.
      if (isDir && (!oldDir || !newDir || oldDir->interest != kInterestNone || newDir->interest != kInterestNone)) {
        const bool oldMatters = matters(oldDir), newMatters = matters(newDir);
        RawEvent r;
        r.isDir = true;
        if (oldDir) r.dir = oldDir->path, r.name = oldName;
        if (newDir) r.newDir = newDir->path, r.newName = newName;
        cache_.clear();  // `oldDir` and `newDir` are gone from here on
        if (oldMatters || newMatters) PushRename(std::move(r), events);
        return;
      }
      if (!matters(oldDir) && !matters(newDir)) return;
      RawEvent r;
      if (oldDir) r.dir = oldDir->path, r.name = oldName;
      if (newDir) r.newDir = newDir->path, r.newName = newName;
      PushRename(std::move(r), events);
      return;
    }
    if (!matters(dir) || !name || name[0] == 0 || std::strcmp(name, ".") == 0) return;
    auto push = [&](RawEvent::Type t) {
      RawEvent r;
      r.type = t, r.dir = dir->path, r.name = name, r.isDir = isDir;
      events.push_back(std::move(r));
    };
    if (md.mask & FAN_CREATE) push(RawEvent::kCreate);
    if (md.mask & (FAN_MODIFY | FAN_CLOSE_WRITE | FAN_ATTRIB)) push(RawEvent::kModify);
    if (md.mask & FAN_DELETE) push(RawEvent::kDelete);
  }

  // A rename with the sides that could be found: one side unknown makes it
  // an addition or a removal.
  void PushRename(RawEvent r, std::vector<RawEvent>& events) {
    if (r.dir.empty() && r.newDir.empty()) return;
    if (r.dir.empty()) {  // came from where we cannot see: an addition
      r.type = RawEvent::kCreate, r.dir = std::move(r.newDir), r.name = std::move(r.newName);
      r.newDir.clear(), r.newName.clear();
    } else if (r.newDir.empty()) {
      r.type = RawEvent::kDelete;
    } else {
      r.type = RawEvent::kRename;
    }
    events.push_back(std::move(r));
  }

  BackendHost host_;
  int fd_;
  std::unique_ptr<char[]> buf_;
  std::set<std::string> roots_;
  std::set<std::string> marks_;
  std::map<std::string, int> mountFds_;  // fsid -> a folder of that filesystem
  std::string key_;                      // the lookup key of a handle, reused
  std::unordered_map<std::string, Folder> cache_;  // directory handle -> folder
};

}  // namespace

BackendStart MakeFanotifyBackend(BackendHost host) {
  BackendStart out;
  int fd = fanotify_init(kInitFlags, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
  if (fd < 0) {
    out.errnum = errno;
    out.status = util::Status::NotSupported(
        out.errnum == EPERM ? "the process lacks CAP_SYS_ADMIN"
                            : std::string("directory-entry events are not supported: ") + std::strerror(out.errnum));
    return out;
  }
  // A trial mark on the root filesystem: file handles must be supported.
  if (fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kMask, AT_FDCWD, "/") != 0) {
    out.errnum = errno;
    out.status = util::Status::NotSupported(std::string("the root filesystem cannot be marked: ") +
                                            std::strerror(out.errnum));
    close(fd);
    return out;
  }
  fanotify_mark(fd, FAN_MARK_REMOVE | FAN_MARK_FILESYSTEM, kMask, AT_FDCWD, "/");
  out.backend = std::make_unique<FanotifyBackend>(std::move(host), fd);
  return out;
}

}  // namespace watch
