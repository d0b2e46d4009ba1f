// The loop shared by the folder listings: opens a folder, hands each entry
// (without "." and "..") to a filler together with the folder's descriptor,
// and sorts what was kept by name, byte by byte.
#pragma once

#include <dirent.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/DirList.h"

namespace platform {

// `fill` gets an entry with `name` and `hidden` set and completes it from
// `d` (fstatat against `dfd` where needed); it returns false to leave the
// entry out (gone meanwhile). Fails when the folder cannot be read.
using EntryFiller = std::function<bool(int dfd, const dirent& d, DirEntry* e)>;
// Asked about the open folder (its descriptor) before any entry is read; a
// failure it returns ends the listing with that failure.
using FolderCheck = std::function<util::Status(int dfd)>;
util::Status ReadFolderEntries(const std::string& folder, std::vector<DirEntry>* entries, const EntryFiller& fill,
                               const FolderCheck& opened = nullptr);

}  // namespace platform
