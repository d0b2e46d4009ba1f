// Making a written file durable: its data, and the folder entry that names
// it, are flushed to the disk before a rename puts it in place of another
// file, so that a crash never leaves a name pointing at unwritten data.
#pragma once

#include <string>

namespace platform {

// Flushes the file's data to the disk. False (with `error`) when the file
// cannot be opened or flushed.
bool SyncFile(const std::string& path, std::string* error = nullptr);
// Flushes the folder's entries (names made, renamed or removed in it).
bool SyncFolder(const std::string& folder, std::string* error = nullptr);

}  // namespace platform
