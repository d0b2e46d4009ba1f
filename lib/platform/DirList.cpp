// Folder listings, stats with a time-out, and the mount table.
#include "platform/DirList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/DirRead.h"

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

void FillFromStat(const struct stat& st, DirEntry* e) {
  e->isFolder = S_ISDIR(st.st_mode);
  e->size = e->isFolder ? 0 : static_cast<uint64_t>(st.st_size);
  e->lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Reads the octal escapes (\040 for a blank, \011, \012, \134) that
// mountinfo uses in paths.
std::string UnescapeMountField(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() &&
        std::all_of(s.begin() + i + 1, s.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsUnder(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  int64_t since1601 = seconds + kEpochDifference;
  if (since1601 < 0) return 0;
  return static_cast<uint64_t>(since1601) * 10000000ull + static_cast<uint64_t>(nanoseconds / 100);
}

util::Status ListFolder(const std::string& folder, std::vector<DirEntry>* entries) {
  // Without search permission the names can be read but not their facts:
  // every entry would look gone. The folder counts as unreadable instead.
  // It is asked through the open folder, so the path is not looked up again.
  auto searchable = [&folder](int dfd) {
    if (faccessat(dfd, ".", X_OK, AT_EACCESS) != 0 && errno == EACCES)
      return util::Status::IoError("cannot search folder [" + folder + "]: " + std::strerror(errno));
    return util::Status::OK();
  };
  auto fill = [](int dfd, const dirent& d, DirEntry* e) {
    struct stat st;
    if (fstatat(dfd, d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;  // gone meanwhile
    if (S_ISLNK(st.st_mode)) {
      e->isSymlink = true;
      struct stat target;
      if (fstatat(dfd, d.d_name, &target, 0) == 0) st = target;  // a broken link stays itself
    }
    FillFromStat(st, e);
    if (S_ISLNK(st.st_mode)) e->size = 0;
    return true;
  };
  return ReadFolderEntries(folder, entries, fill, searchable);
}

bool StatPath(const std::string& path, DirEntry* info) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (info) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    info->name = trimmed.substr(trimmed.rfind('/') + 1);
    info->hidden = !info->name.empty() && info->name[0] == '.';
    struct stat lst;
    info->isSymlink = lstat(trimmed.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    FillFromStat(st, info);
  }
  return true;
}

namespace {

// Stats `path` on a helper thread and waits up to `timeoutMs` for it. False
// when no answer came in time; `found` and `info` then stay untouched. The
// thread is detached: a stat stuck on a dead server must not hold the
// caller, and the thread ends by itself whenever the call returns.
bool StatOnHelperThread(const std::string& path, int timeoutMs, bool* found, DirEntry* info) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    DirEntry entry;
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, path] {
      DirEntry entry;
      bool ok = StatPath(path, &entry);
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->ok = ok;
      shared->entry = std::move(entry);
      shared->finished = true;
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    *found = false;  // no thread to spare: an answer of "not found"
    return true;
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->done.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                             [&] { return shared->finished; })) {
    return false;
  }
  *found = shared->ok;
  if (shared->ok && info) *info = shared->entry;
  return true;
}

}  // namespace

bool StatWithTimeout(const std::string& path, int timeoutMs, DirEntry* info) {
  bool found = false;
  return StatOnHelperThread(path, timeoutMs, &found, info) && found;
}

bool AnswersWithin(const std::string& path, int timeoutMs) {
  bool found = false;
  return StatOnHelperThread(path, timeoutMs, &found, nullptr);
}

std::vector<MountEntry> ParseMountInfo(const std::string& mountinfo) {
  // Each line: id parent major:minor root mount-point options [optional...]
  // - fstype source super-options
  std::vector<MountEntry> mounts;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string field;
    while (fields >> field) f.push_back(field);
    auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || dash == f.end() || dash + 1 == f.end() || dash - f.begin() < 6) continue;
    MountEntry mount;
    mount.mountPoint = UnescapeMountField(f[4]);
    mount.fsType = *(dash + 1);
    if (dash + 2 != f.end()) mount.source = UnescapeMountField(*(dash + 2));
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

bool FindMount(const std::string& path, const std::string& mountinfo, MountEntry* mount) {
  bool found = false;
  for (MountEntry& m : ParseMountInfo(mountinfo)) {
    if (!IsUnder(path, m.mountPoint)) continue;
    // Later lines mount over earlier ones, so the last of equal length wins.
    if (!found || m.mountPoint.size() >= mount->mountPoint.size()) {
      *mount = std::move(m);
      found = true;
    }
  }
  return found;
}

std::string ReadMountInfo() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool IsNetworkFileSystem(const std::string& fsType) {
  static const char* const kNetwork[] = {"nfs",        "nfs4",       "cifs",         "smb3",          "smbfs",
                                         "ncpfs",      "afs",        "coda",         "ceph",          "glusterfs",
                                         "lustre",     "9p",         "davfs",        "fuse.sshfs",    "fuse.rclone",
                                         "fuse.davfs2", "fuse.glusterfs", "fuse.s3fs", "fuse.gvfsd-fuse", "fuse.curlftpfs",
                                         "fuse.smbnetfs"};
  for (const char* n : kNetwork) {
    if (fsType == n) return true;
  }
  return false;
}

bool IsNetworkMount(const std::string& path) {
  MountEntry mount;
  return FindMount(path, ReadMountInfo(), &mount) && IsNetworkFileSystem(mount.fsType);
}

std::vector<MountEntry> NetworkMounts(const std::string& mountinfo) {
  std::vector<MountEntry> network;
  for (MountEntry& m : ParseMountInfo(mountinfo)) {
    if (IsNetworkFileSystem(m.fsType)) network.push_back(std::move(m));
  }
  return network;
}

}  // namespace platform
