// A folder's entries by name and kind only, for walks that only count: the
// kind comes with the listing itself, so no entry is stat'ed except links
// (to learn whether they lead to a folder) and entries of unknown kind.
#pragma once

#include <string>
#include <vector>

#include "platform/DirList.h"

namespace platform {

// As ListFolder, but `size` and `lastWrite` stay 0.
util::Status ListFolderNames(const std::string& folder, std::vector<DirEntry>* entries);

}  // namespace platform
