// Opening and reading the files that the readers turn into text.
#include "readers/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace fulltext {

std::string SystemMessage(int err) { return std::strerror(err); }

util::Status InputFile::Open(const std::string& path) {
  // Closing first lets one object be reopened without leaking its previous descriptor.
  Close();
  openErrno_ = 0;
  auto fail = [&](int err, int fd) {
    openErrno_ = err;
    if (fd >= 0) ::close(fd);
    // ENOENT becomes NotFound and every other errno becomes IoError, both carrying strerror's
    // text.
    return err == ENOENT ? util::Status::NotFound(SystemMessage(err)) : util::Status::IoError(SystemMessage(err));
  };
  // Non-blocking so that a FIFO does not stall the open; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno, -1);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno, fd);
  // Anything but a regular file is refused and its descriptor closed: a folder reports EISDIR, and
  // any other type (FIFO, device, socket) reports EINVAL.
  if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, fd);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  // The size is taken at open, so later growth or shrinking of the file is not reflected in
  // Size().
  size_ = st.st_size;
  return util::Status::OK();
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Close resets both fields, so calling it again does nothing and Size() reads 0 while nothing is
  // open.
  size_ = 0;
}

util::StatusOr<size_t> InputFile::Read(void* buffer, size_t n) {
  if (fd_ < 0) return util::Status::IoError(SystemMessage(EBADF));
  for (;;) {
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<size_t>(got);
    // A read interrupted by a signal is retried; any other error returns the system's message.
    if (errno == EINTR) continue;
    return util::Status::IoError(SystemMessage(errno));
  }
}

util::StatusOr<size_t> InputFile::ReadFull(void* buffer, size_t n) {
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n) {
    util::StatusOr<size_t> got = Read(out + done, n - done);
    // An error returns at once and drops the count of bytes already placed in `buffer`.
    if (!got.ok()) return got;
    if (*got == 0) break;
    done += *got;
  }
  return done;
}

util::Status ReadFileBytes(const std::string& path, size_t cap, std::string& data, bool& capped) {
  data.clear();
  capped = false;
  InputFile file;
  util::Status opened = file.Open(path);
  if (!opened.ok()) return opened;
  try {
    // The size is a hint only: the file may grow or shrink while it is read.
    size_t want = static_cast<size_t>(file.Size());
    // The reservation is the smaller of the size and the cap, so a 10 MB file with a 1 MB cap
    // reserves 1 MB.
    data.reserve(want < cap ? want : cap);
    char block[65536];
    for (;;) {
      size_t room = cap - data.size();
      if (room == 0) {
        // Full: capped only when something is left to read.
        char probe;
        // A file of exactly `cap` bytes reads 0 here and is not capped; one more byte sets
        // `capped`.
        util::StatusOr<size_t> more = file.Read(&probe, 1);
        if (!more.ok()) return more.status();
        capped = *more > 0;
        break;
      }
      // Each read asks for at most the room left, so `data` never passes `cap`.
      util::StatusOr<size_t> got = file.Read(block, room < sizeof block ? room : sizeof block);
      if (!got.ok()) return got.status();
      if (*got == 0) break;
      data.append(block, *got);
    }
  } catch (const std::bad_alloc&) {
    data.clear();
    data.shrink_to_fit();
    return OutOfMemory();
  }
  return util::Status::OK();
}

util::Status OutOfMemory() { return util::Status::IoError(SystemMessage(ENOMEM)); }

}  // namespace fulltext
