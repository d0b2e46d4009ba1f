// fsync of a file and of a folder.
#include "platform/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

util::Status SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return util::Status::IoError("open(" + path + "): " + std::strerror(errno));
  // status keeps its default value unless fsync fails, and close runs on both paths, so the
  // descriptor never stays open.
  util::Status status;
  if (::fsync(fd) != 0) status = util::Status::IoError("fsync(" + path + "): " + std::strerror(errno));
  ::close(fd);
  return status;
}

}  // namespace

util::Status SyncFile(const std::string& path) { return SyncPath(path, O_RDONLY); }

util::Status SyncFolder(const std::string& folder) {
  // An empty folder means the current one; O_DIRECTORY makes the open fail when the path is not a
  // folder.
  return SyncPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace platform
