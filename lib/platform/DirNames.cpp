// Folder listings without a stat per entry.
#include "platform/DirNames.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "util/Format.h"

namespace platform {

bool ListFolderNames(const std::string& folder, std::vector<DirEntry>* entries, std::string* error) {
  entries->clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    if (error) *error = StrFormat("cannot read folder %s: %s", folder.c_str(), std::strerror(errno));
    return false;
  }
  const int dfd = dirfd(dir);
  for (;;) {
    errno = 0;
    dirent* d = readdir(dir);
    if (d == nullptr) {
      if (errno != 0) {
        if (error) *error = StrFormat("cannot read folder %s: %s", folder.c_str(), std::strerror(errno));
        closedir(dir);
        return false;
      }
      break;
    }
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    DirEntry e;
    e.name = d->d_name;
    e.hidden = e.name[0] == '.';
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_LNK) {
      e.isSymlink = true;
      struct stat target;
      e.isFolder = fstatat(dfd, d->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    } else {
      e.isFolder = type == DT_DIR;
    }
    entries->push_back(std::move(e));
  }
  closedir(dir);
  std::sort(entries->begin(), entries->end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return true;
}

}  // namespace platform
