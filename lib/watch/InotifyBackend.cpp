// The inotify back end: one watch per folder below each root, since inotify
// is not recursive. Folders get their watch as they appear (created, or a
// tree moved in, its subfolders watched as they are met); a folder moved
// within the roots keeps its watches under the new name. When the kernel's
// limit of watches is reached the folder is handed to the core, which logs
// it and has it rescanned periodically.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "watch/WatchBackend.h"

namespace watch {
namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                           IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Subfolders of a folder (not following links), each ending in "/".
std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    bool isDir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = fstatat(dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) out.push_back(folder + n + "/");
  }
  closedir(dir);
  return out;
}

class InotifyBackend : public WatchBackend {
 public:
  InotifyBackend(BackendHost host, int fd) : host_(std::move(host)), fd_(fd) {}
  ~InotifyBackend() override { close(fd_); }

  const char* Name() const override { return "inotify"; }
  int Fd() const override { return fd_; }
  int WatchCount() const override { return static_cast<int>(byWd_.size()); }
  void SetWatchLimitForTesting(int count) override { testLimit_ = count; }

  int AddRoot(const std::string& folder, bool subtree) override {
    int error = 0;
    if (!subtree) return DoAdd(folder, &error) ? 0 : error;
    AddTree(folder, &error);
    return byPath_.count(folder) ? 0 : (error ? error : ENOENT);
  }

  void RemoveRoot(const std::string& folder) override { DropTree(folder); }
  void FolderAppeared(const std::string& folder) override { AddTree(folder, nullptr); }
  void FolderGone(const std::string& folder) override { DropTree(folder); }

  void FolderMoved(const std::string& from, const std::string& to) override {
    RenameWatches(from, to);
    if (!host_.folderWanted(to))
      DropTree(to);
    else if (!byPath_.count(to))
      AddTree(to, nullptr);
  }

  void Read(std::vector<RawEvent>& events) override {
    alignas(inotify_event) char buf[64 * 1024];
    if (movedFrom_.size() > 1024) movedFrom_.clear();  // moved out: no moved-to will come
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        Translate(*ev, events);
      }
    }
  }

 private:
  // The watches follow the folders: only their names change.
  void RenameWatches(const std::string& from, const std::string& to) {
    std::vector<std::pair<std::string, int>> moved;
    for (auto it = byPath_.lower_bound(from); it != byPath_.end() && StartsWith(it->first, from);)
      moved.emplace_back(it->first, it->second), it = byPath_.erase(it);
    for (auto& [path, wd] : moved) {
      std::string now = to + path.substr(from.size());
      byPath_[now] = wd;
      byWd_[wd] = now;
    }
  }

  void Translate(const inotify_event& ev, std::vector<RawEvent>& events) {
    if (ev.mask & IN_Q_OVERFLOW) {
      RawEvent r;
      r.type = RawEvent::kOverflow;
      events.push_back(r);
      return;
    }
    auto it = byWd_.find(ev.wd);
    if (it == byWd_.end()) return;
    if (ev.mask & IN_IGNORED) {
      byPath_.erase(it->second);
      byWd_.erase(it);
      return;
    }
    if (ev.len == 0 || ev.name[0] == 0) return;  // the folder itself (attributes, self delete)
    RawEvent r;
    r.dir = it->second;
    r.name = ev.name;
    r.isDir = (ev.mask & IN_ISDIR) != 0;
    r.cookie = ev.cookie;
    // A folder moved within what is watched: the events read after the move
    // name it by its new path already, even those of this same read.
    if ((ev.mask & IN_MOVED_FROM) && r.isDir) movedFrom_[ev.cookie] = r.dir + r.name + "/";
    if ((ev.mask & IN_MOVED_TO) && r.isDir) {
      auto from = movedFrom_.find(ev.cookie);
      if (from != movedFrom_.end()) {
        RenameWatches(from->second, r.dir + r.name + "/");
        movedFrom_.erase(from);
      }
    }
    if (ev.mask & IN_CREATE)
      r.type = RawEvent::kCreate;
    else if (ev.mask & IN_DELETE)
      r.type = RawEvent::kDelete;
    else if (ev.mask & IN_MOVED_FROM)
      r.type = RawEvent::kMovedFrom;
    else if (ev.mask & IN_MOVED_TO)
      r.type = RawEvent::kMovedTo;
    else if (ev.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB))
      r.type = RawEvent::kModify;
    else
      return;
    events.push_back(std::move(r));
  }

  bool DoAdd(const std::string& folder, int* error) {
    if (testLimit_ > 0 && static_cast<int>(byWd_.size()) >= testLimit_ && !byPath_.count(folder)) {
      host_.folderUnwatched(folder);
      if (error) *error = ENOSPC;
      return false;
    }
    int wd = inotify_add_watch(fd_, folder.c_str(), kMask);
    if (wd < 0) {
      if (error) *error = errno;
      if (errno == ENOSPC) host_.folderUnwatched(folder);
      return false;
    }
    auto old = byWd_.find(wd);
    if (old != byWd_.end() && old->second != folder) byPath_.erase(old->second);
    byWd_[wd] = folder;
    byPath_[folder] = wd;
    return true;
  }

  // The folder and every wanted folder below it; a folder that cannot be
  // watched is not descended (its subtree is rescanned as a whole).
  void AddTree(const std::string& root, int* error) {
    std::vector<std::string> todo{root};
    while (!todo.empty()) {
      std::string folder = std::move(todo.back());
      todo.pop_back();
      if (!host_.folderWanted(folder)) continue;
      int e = 0;
      if (!DoAdd(folder, &e)) {
        if (error && folder == root) *error = e;
        continue;
      }
      for (std::string& sub : SubFolders(folder)) todo.push_back(std::move(sub));
    }
  }

  void DropTree(const std::string& folder) {
    for (auto it = byPath_.lower_bound(folder); it != byPath_.end() && StartsWith(it->first, folder);) {
      inotify_rm_watch(fd_, it->second);
      byWd_.erase(it->second);
      it = byPath_.erase(it);
    }
  }

  BackendHost host_;
  int fd_;
  int testLimit_ = 0;
  std::unordered_map<int, std::string> byWd_;
  std::map<std::string, int> byPath_;
  std::unordered_map<uint32_t, std::string> movedFrom_;  // folders moved away, by cookie
};

}  // namespace

BackendStart MakeInotifyBackend(BackendHost host) {
  BackendStart out;
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    out.errnum = errno;
    out.status = util::Status::IoError(std::string("inotify cannot be started: ") + std::strerror(out.errnum));
    return out;
  }
  out.backend = std::make_unique<InotifyBackend>(std::move(host), fd);
  return out;
}

}  // namespace watch
