// The unnamed scratch file.
#include "platform/ScratchFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "util/Format.h"

namespace platform {

util::StatusOr<std::unique_ptr<ScratchFile>> ScratchFile::Create(const std::string& folder) {
  // An empty folder means the current one; this also keeps dir.back() below from reading an empty
  // string.
  const std::string dir = folder.empty() ? std::string(".") : folder;
  // O_TMPFILE makes a file with no directory entry; mode 0600 leaves it to this user only.
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these three errors lead to the named fallback; any other error (no such folder, no
  // permission) is reported as it is.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, removed at once.
    std::string name = dir + (dir.back() == '/' ? "" : "/") + ".lookwise-scratch-XXXXXX";
    // mkostemp replaces the XXXXXX in `name` itself, so the unlink removes the file actually made.
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  // errno comes from whichever of open or mkostemp failed last.
  if (fd < 0)
    return util::Status::IoError(
        StrFormat("cannot make a scratch file in %s: %s", dir.c_str(), std::strerror(errno)));
  return std::unique_ptr<ScratchFile>(new ScratchFile(fd, dir));
}

ScratchFile::~ScratchFile() { close(fd_); }

util::Status ScratchFile::Failed(const char* what, int error) const {
  return util::Status::IoError(
      StrFormat("cannot %s the scratch file in %s: %s", what, folder_.c_str(), std::strerror(error)));
}

util::Status ScratchFile::Append(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    // Writes at size_ + done rather than at the file position, so reads through ReadAt never move
    // where the next append lands.
    const ssize_t n = pwrite(fd_, p + done, size - done, static_cast<off_t>(size_ + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes no bytes is reported as a full disk.
      const int error = n < 0 ? errno : ENOSPC;
      // What was written of this piece is not counted: the next append
      // writes over it.
      return Failed("write", error);
    }
    done += static_cast<size_t>(n);
  }
  // size_ grows only once the whole piece is written.
  size_ += static_cast<int64_t>(size);
  return util::Status::OK();
}

util::Status ScratchFile::ReadAt(int64_t offset, void* out, size_t size) const {
  char* p = static_cast<char*>(out);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd_, p + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed("read", errno);
    // Reading past what was written reaches the end of the file, which is reported as EIO.
    if (n == 0) return Failed("read", EIO);  // shorter than what was written
    done += static_cast<size_t>(n);
  }
  return util::Status::OK();
}

util::Status ScratchFile::Clear() {
  // size_ is reset before the truncate, so even when the truncate fails, later appends start again
  // at offset 0.
  size_ = 0;
  if (ftruncate(fd_, 0) != 0) return Failed("empty", errno);
  return util::Status::OK();
}

}  // namespace platform
