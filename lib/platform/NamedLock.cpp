// Named locks: one lock file per name in the private runtime folder.
//
// The files are never deleted: removing a lock file while another process
// is about to lock it would let two processes "hold" the same name.
#include "platform/NamedLock.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/Folders.h"
#include "util/Format.h"

namespace platform {
namespace {

// The lock file of a name: bytes other than letters, digits, blank, '.',
// '_' and '-' are written as %XX, so any name gives one plain file name.
std::string LockFileName(const std::string& name) {
  std::string out = "lock-";
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == ' ' || c == '.' || c == '_' || c == '-';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      StrAppendFormat(out, "%%%02X", c);
    }
  }
  return out;
}

struct flock WholeFile(short type) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return fl;
}

}  // namespace

util::StatusOr<std::unique_ptr<NamedLock>> NamedLock::Take(const std::string& name) {
  if (name.empty()) return util::Status::InvalidArgument("a lock needs a name");
  util::StatusOr<std::string> folder = RuntimeFolder();
  if (!folder.ok()) return folder.status();
  std::string path = *folder + LockFileName(name);
  // Close-on-exec: a started program must not keep our lock alive.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return util::Status::IoError(StrFormat("cannot open lock file %s: %s", path.c_str(), std::strerror(errno)));
  struct flock fl = WholeFile(F_WRLCK);
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    if (err != EAGAIN && err != EACCES)
      return util::Status::IoError(StrFormat("cannot lock %s: %s", path.c_str(), std::strerror(err)));
    return std::unique_ptr<NamedLock>();  // held elsewhere
  }
  return std::unique_ptr<NamedLock>(new NamedLock(name, fd));
}

std::unique_ptr<NamedLock> NamedLock::TryTake(const std::string& name) {
  util::StatusOr<std::unique_ptr<NamedLock>> lock = Take(name);
  return lock.ok() ? std::move(*lock) : nullptr;
}

bool NamedLock::IsHeld(const std::string& name) {
  std::string folder = RuntimeFolder().value();
  if (folder.empty() || name.empty()) return false;
  int fd = open((folder + LockFileName(name)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // never made: nobody ever held it
  // Asks whether a write lock could be placed; takes nothing, so a process
  // taking the lock at this moment is not disturbed.
  struct flock fl = WholeFile(F_WRLCK);
  bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return held;
}

NamedLock::~NamedLock() {
  if (fd_ >= 0) close(fd_);  // closing the only descriptor drops the lock
}

}  // namespace platform
