// The recycle bin: files and folders go to the freedesktop trash, where
// the desktop's file manager can show and restore them.
#pragma once

#include <string>

#include "util/Status.h"

namespace platform {

// The home trash: $XDG_DATA_HOME/Trash/, else ~/.local/share/Trash/.
std::string HomeTrashFolder();

// Moves a file or folder (with everything in it) to the trash: into
// "files/" under a name not yet used there, with "info/<name>.trashinfo"
// holding its original path and the deletion time. A path on another file
// system goes to that file system's "<mount point>/.Trash-<uid>/". A failure
// says why it could not be moved; nothing is left half done. `trashedAs`
// gets the path the item now has.
util::Status MoveToTrash(const std::string& path, std::string* trashedAs = nullptr);

}  // namespace platform
