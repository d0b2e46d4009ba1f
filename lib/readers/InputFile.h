// A regular file opened read-only for one of the readers: the descriptor is
// owned and closed with the object. Anything that is not a regular file (a
// folder, a FIFO, a device) is refused at open, so a reader can never block
// on a pipe or read an endless device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/Status.h"

namespace fulltext {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path`. A failure says the system's message (NotFound when the
  // file is not there, else IoError); OpenErrno() gives its errno value.
  util::Status Open(const std::string& path);
  int OpenErrno() const { return openErrno_; }
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Gives up ownership of the descriptor (-1 when none is open).
  int Release() {
    int fd = fd_;
    fd_ = -1;
    size_ = 0;
    return fd;
  }
  // Size at open time.
  int64_t Size() const { return size_; }
  // Reads up to `n` bytes, retrying on interrupts: the count (0 at the end
  // of the file), or the system's message.
  util::StatusOr<size_t> Read(void* buffer, size_t n);
  // Reads up to `n` bytes, stopping only at the end of the file.
  util::StatusOr<size_t> ReadFull(void* buffer, size_t n);

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  int openErrno_ = 0;
};

// Reads the whole file, or its first `cap` bytes when it is larger (then
// `capped` is set). Fails when it cannot be opened or read.
util::Status ReadFileBytes(const std::string& path, size_t cap, std::string& data, bool& capped);

// The system's message for an errno value.
std::string SystemMessage(int err);

// The failure of a reader that ran out of memory, in the system's words.
util::Status OutOfMemory();

}  // namespace fulltext
