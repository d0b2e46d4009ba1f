// Folder listings without a stat per entry.
#include "platform/DirNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/DirRead.h"

namespace platform {

// The filler sets only isFolder and isSymlink, from the entry's own type where the file system
// gives one, so no entry costs a stat.
util::Status ListFolderNames(const std::string& folder, std::vector<DirEntry>* entries) {
  return ReadFolderEntries(folder, entries, [](int dfd, const dirent& d, DirEntry* e) {
    unsigned char type = d.d_type;
    // When the file system reports no type, one lstat decides; anything neither folder nor link
    // counts as a plain file.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dfd, d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;  // gone meanwhile
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    // A link counts as a folder only when its target stats as one; a broken link is kept as a
    // non-folder.
    if (type == DT_LNK) {
      e->isSymlink = true;
      struct stat target;
      e->isFolder = fstatat(dfd, d.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    } else {
      e->isFolder = type == DT_DIR;
    }
    return true;
  });
}

}  // namespace platform
