// Making folders and writing whole buffers.
#include "platform/FileOps.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "util/Format.h"

namespace platform {

util::Status MakeFolders(const std::string& folder) {
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == '/') {
      std::string part = folder.substr(0, pos);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        return util::Status::IoError(StrFormat("cannot create %s: %s", part.c_str(), std::strerror(errno)));
    }
  }
  return util::Status::OK();
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CreatePrivateFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  return errno == EEXIST;
}

bool IsReadOnlyFile(const std::string& path) {
  if (access(path.c_str(), R_OK) != 0) return false;
  if (access(path.c_str(), W_OK) != 0) return true;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return access(folder.c_str(), W_OK | X_OK) != 0;
}

namespace {

// Takes group and other rights from `path` (never following a link);
// true when it had any.
bool Tighten(const std::string& path, bool* failed) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return false;
  if (S_ISLNK(st.st_mode) || st.st_uid != geteuid()) return false;
  if (chmod(path.c_str(), st.st_mode & 0700) != 0) *failed = true;
  return true;
}

// The entries of a folder, each tightened; counts those changed.
int TightenEntries(const std::string& folder, bool* failed) {
  int changed = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const std::string path = folder + name;
    if (lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
    if (Tighten(path, failed)) ++changed;
  }
  closedir(dir);
  return changed;
}

}  // namespace

util::Status MakeDataFolderPrivate(const std::string& folder, std::string* note) {
  note->clear();
  std::string path = folder;
  if (path.empty()) return util::Status::OK();
  if (path.back() != '/') path += '/';
  if (util::Status made = MakeFolders(path); !made.ok()) return made;
  // The folder may be a link the user made to another disk: it is taken
  // as the folder it leads to.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return util::Status::InvalidArgument(StrFormat("%s is not a folder of this user", path.c_str()));
  // A folder that cannot be written (a read-only folder or mount) is used
  // as it stands: its index is searched, and the log goes elsewhere.
  if (access(path.c_str(), W_OK | X_OK) != 0) return util::Status::OK();
  if ((st.st_mode & 077) == 0) {
    // Private already (made so, or tightened before): the folders below are
    // made private as they are created.
    return MakeFolders(path + "Logs");
  }
  bool failed = false;
  const unsigned oldMode = st.st_mode & 0777;
  if (chmod(path.c_str(), st.st_mode & 0700) != 0) failed = true;
  int files = TightenEntries(path, &failed);
  if (util::Status made = MakeFolders(path + "Logs"); !made.ok()) return made;
  files += TightenEntries(path + "Logs/", &failed);
  *note = StrFormat("The data folder %s could be entered by other users (mode %04o); it is now private (0700), "
                    "and %d of its files and folders were made private too%s",
                    path.c_str(), oldMode, files, failed ? " (some could not be changed)" : "");
  return util::Status::OK();
}

}  // namespace platform

namespace platform {

util::Status EnsurePrivateFolder(const std::string& folder) {
  if (util::Status made = MakeFolders(folder); !made.ok()) return made;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return util::Status::InvalidArgument(StrFormat("%s is not a folder of this user", path.c_str()));
  if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0)
    return util::Status::IoError(StrFormat("cannot make %s private: %s", path.c_str(), std::strerror(errno)));
  return util::Status::OK();
}

namespace {

// Copies `from` to a new file beside `to`, syncs it and renames it over
// `to`: the replacement is complete or not there at all.
int CopyReplacing(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st;
  if (fstat(in, &st) != 0) {
    int e = errno;
    close(in);
    return e;
  }
  std::string tmp = to + ".new";
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    int e = errno;
    close(in);
    return e;
  }
  int e = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) e = errno;
    if (n <= 0) break;
    if (!WriteAll(out, std::string(buf, static_cast<size_t>(n)))) {
      e = errno;
      break;
    }
  }
  if (e == 0 && fchmod(out, st.st_mode & 07777) != 0) e = errno;
  if (e == 0 && fsync(out) != 0) e = errno;
  close(in);
  if (close(out) != 0 && e == 0) e = errno;
  if (e == 0 && rename(tmp.c_str(), to.c_str()) != 0) e = errno;
  if (e != 0) {
    unlink(tmp.c_str());
    return e;
  }
  unlink(from.c_str());
  return 0;
}

}  // namespace

int MoveFileReplacing(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) {
    // Written through: the new name reaches the disk with its folder.
    std::string folder = to.substr(0, to.rfind('/') + 1);
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
    return 0;
  }
  if (errno != EXDEV) return errno;
  return CopyReplacing(from, to);
}

}  // namespace platform
