// Reading a folder's entries one by one.
#include "platform/DirRead.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "util/Format.h"

namespace platform {
namespace {

// Lets the unique_ptr close the folder stream on every return, including the early ones after a
// failed check or a failed readdir.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

util::Status ReadError(const std::string& folder) {
  // Reads errno, so it must be called straight after the opendir or readdir that failed, before
  // any other call can change it.
  return util::Status::IoError(StrFormat("cannot read folder %s: %s", folder.c_str(), std::strerror(errno)));
}

}  // namespace

util::Status ReadFolderEntries(const std::string& folder, std::vector<DirEntry>* entries, const EntryFiller& fill,
                               const FolderCheck& opened) {
  entries->clear();
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return ReadError(folder);
  const int dfd = dirfd(dir.get());
  if (opened) {
    if (util::Status checked = opened(dfd); !checked.ok()) return checked;
  }
  for (;;) {
    // readdir gives null both at the end of the folder and on an error; clearing errno first is
    // what tells the two apart.
    errno = 0;
    const dirent* d = readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return ReadError(folder);
      break;
    }
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    DirEntry e;
    e.name = d->d_name;
    // Only a leading dot makes an entry hidden: ".profile" is hidden, "a.b" is not.
    e.hidden = e.name[0] == '.';
    if (!fill(dfd, *d, &e)) continue;
    entries->push_back(std::move(e));
  }
  // std::string's < compares bytes, so "B" (0x42) sorts before "a" (0x61).
  std::sort(entries->begin(), entries->end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return util::Status::OK();
}

}  // namespace platform
