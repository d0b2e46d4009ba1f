// A file for data a process sets aside for a while and reads back, such as
// sorted runs that do not fit in memory. It has no name: it is made unnamed
// in the folder given (or named and removed at once where the file system
// cannot make unnamed files), so nothing of it outlives the descriptor, also
// when the process is killed. It sits in a folder of the caller's choosing
// rather than in /tmp, which may be a small memory-backed file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/Status.h"

namespace platform {

class ScratchFile {
 public:
  // Makes the file in `folder`.
  static util::StatusOr<std::unique_ptr<ScratchFile>> Create(const std::string& folder);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Writes `size` bytes at the end.
  util::Status Append(const void* data, size_t size);
  // Reads exactly `size` bytes at `offset`.
  util::Status ReadAt(int64_t offset, void* out, size_t size) const;
  // Bytes written since it was made or last emptied.
  int64_t Size() const { return size_; }
  // Empties the file, giving its disk space back.
  util::Status Clear();

 private:
  ScratchFile(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
  util::Status Failed(const char* what, int error) const;

  int fd_;
  std::string folder_;
  int64_t size_ = 0;
};

}  // namespace platform
