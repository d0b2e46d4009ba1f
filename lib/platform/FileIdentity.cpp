// The device and inode of a path.
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace platform {

bool GetFileIdentity(const std::string& path, FileIdentity* id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id->device = static_cast<uint64_t>(st.st_dev);
  id->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace platform
