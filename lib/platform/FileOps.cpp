// Making folders and writing whole buffers.
#include "platform/FileOps.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "util/Format.h"

namespace platform {

bool MakeFolders(const std::string& folder, std::string* error) {
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == '/') {
      std::string part = folder.substr(0, pos);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = StrFormat("cannot create %s: %s", part.c_str(), std::strerror(errno));
        return false;
      }
    }
  }
  return true;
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

}  // namespace platform

namespace platform {

bool EnsurePrivateFolder(const std::string& folder, std::string* error) {
  if (!MakeFolders(folder, error)) return false;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    if (error) *error = StrFormat("%s is not a folder of this user", path.c_str());
    return false;
  }
  if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    if (error) *error = StrFormat("cannot make %s private: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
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
