// Small file-system steps shared by the stores that write their own files
// (the registry store, the trash): making a chain of folders and writing a
// whole buffer to a descriptor.
#pragma once

#include <string>

namespace platform {

// Creates `folder` and every missing parent with mode 0700. False when one
// cannot be made; `error` then says which and why.
bool MakeFolders(const std::string& folder, std::string* error = nullptr);
// Writes all of `data` to `fd`, going on after interrupted writes.
bool WriteAll(int fd, const std::string& data);

}  // namespace platform
