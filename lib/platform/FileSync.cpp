// fsync of a file and of a folder.
#include "platform/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

bool SyncPath(const std::string& path, int flags, std::string* error) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "open(" + path + "): " + std::strerror(errno);
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  if (!ok && error) *error = "fsync(" + path + "): " + std::strerror(errno);
  ::close(fd);
  return ok;
}

}  // namespace

bool SyncFile(const std::string& path, std::string* error) { return SyncPath(path, O_RDONLY, error); }

bool SyncFolder(const std::string& folder, std::string* error) {
  return SyncPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY, error);
}

}  // namespace platform
