// Opening the log file with its lock; see LogFile.h.
#include "log/LogFile.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/Format.h"

namespace {

// A file held by another process is tried this often, this far apart, so a
// start-up waits at most about half a second before going on without a log.
constexpr int kLockAttempts = 5;
constexpr auto kLockRetryDelay = std::chrono::milliseconds(100);

bool LockExclusive(int fd) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kLockRetryDelay);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
  }
  return false;
}

}  // namespace

util::StatusOr<std::unique_ptr<LogFile>> LogFile::Create(const std::string& path) {
  // The log may fall back to a shared temporary folder: never follow a
  // planted link there, and never write into someone else's file.
  // Private to the user (0600): the lines name the user's files.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return util::Status::IoError(StrFormat("open %s: %s", path.c_str(), std::strerror(errno)));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    util::Status failed = util::Status::InvalidArgument(StrFormat("%s is not a plain file of this user", path.c_str()));
    ::close(fd);
    return failed;
  }
  if (!LockExclusive(fd)) {
    util::Status failed = util::Status::Busy(StrFormat("%s is in use by another process", path.c_str()));
    ::close(fd);
    return failed;
  }
  // A file of the rotation made by an earlier version may be readable by
  // others; it is emptied and reused as a private one.
  if ((st.st_mode & 077) != 0 && fchmod(fd, st.st_mode & 0600) != 0) {
    util::Status failed = util::Status::IoError(StrFormat("chmod %s: %s", path.c_str(), std::strerror(errno)));
    ::close(fd);
    return failed;
  }
  if (ftruncate(fd, 0) != 0) {
    util::Status failed = util::Status::IoError(StrFormat("truncate %s: %s", path.c_str(), std::strerror(errno)));
    ::close(fd);
    return failed;
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (!file) {
    util::Status failed = util::Status::IoError(StrFormat("fdopen %s: %s", path.c_str(), std::strerror(errno)));
    ::close(fd);
    return failed;
  }
  return std::unique_ptr<LogFile>(new LogFile(file));
}

LogFile::~LogFile() {
  std::fclose(file_);  // closing the descriptor also releases the lock
}

void LogFile::Write(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

void LogFile::Flush() {
  std::fflush(file_);
}
