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

bool InputFile::Open(const std::string& path, std::string& error) {
  Close();
  openErrno_ = 0;
  auto fail = [&](int err, int fd) {
    openErrno_ = err;
    error = SystemMessage(err);
    if (fd >= 0) ::close(fd);
    return false;
  };
  // Non-blocking so that a FIFO does not stall the open; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno, -1);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno, fd);
  if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, fd);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  size_ = st.st_size;
  return true;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

long InputFile::Read(void* buffer, size_t n, std::string& error) {
  if (fd_ < 0) {
    error = SystemMessage(EBADF);
    return -1;
  }
  for (;;) {
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    error = SystemMessage(errno);
    return -1;
  }
}

long InputFile::ReadFull(void* buffer, size_t n, std::string& error) {
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n) {
    long got = Read(out + done, n - done, error);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long>(done);
}

bool ReadFileBytes(const std::string& path, size_t cap, std::string& data, bool& capped,
                   std::string& error) {
  data.clear();
  capped = false;
  InputFile file;
  if (!file.Open(path, error)) return false;
  try {
    // The size is a hint only: the file may grow or shrink while it is read.
    size_t want = static_cast<size_t>(file.Size());
    data.reserve(want < cap ? want : cap);
    char block[65536];
    for (;;) {
      size_t room = cap - data.size();
      if (room == 0) {
        // Full: capped only when something is left to read.
        char probe;
        long more = file.Read(&probe, 1, error);
        if (more < 0) return false;
        capped = more > 0;
        break;
      }
      long got = file.Read(block, room < sizeof block ? room : sizeof block, error);
      if (got < 0) return false;
      if (got == 0) break;
      data.append(block, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    data.clear();
    data.shrink_to_fit();
    error = SystemMessage(ENOMEM);
    return false;
  }
  return true;
}

}  // namespace fulltext
