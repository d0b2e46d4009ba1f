// Which file a path names: the device and inode behind it (links followed),
// so that hard links and links to one file are known as the same file.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};

// False when the path cannot be reached.
bool GetFileIdentity(const std::string& path, FileIdentity* id);

}  // namespace platform
