// Making a written file durable: its data, and the folder entry that names
// it, are flushed to the disk before a rename puts it in place of another
// file, so that a crash never leaves a name pointing at unwritten data.
#pragma once

#include <string>

#include "util/Status.h"

namespace platform {

// Flushes the file's data to the disk. Fails when the file cannot be opened
// or flushed.
util::Status SyncFile(const std::string& path);
// Flushes the folder's entries (names made, renamed or removed in it).
util::Status SyncFolder(const std::string& folder);

}  // namespace platform
