// Small file-system steps shared by the stores that write their own files
// (the registry store, the trash, the updater): making a chain of folders or
// a private one, writing a whole buffer to a descriptor, and replacing a
// file by another.
#pragma once

#include <string>

namespace platform {

// Creates `folder` and every missing parent with mode 0700. False when one
// cannot be made; `error` then says which and why.
bool MakeFolders(const std::string& folder, std::string* error = nullptr);
// Writes all of `data` to `fd`, going on after interrupted writes.
bool WriteAll(int fd, const std::string& data);

// Makes `folder` (and missing parents) and leaves it private: a real folder,
// not a link, owned by this user, mode 0700. False with `error` when it
// cannot be made so.
bool EnsurePrivateFolder(const std::string& folder, std::string* error);

// Moves `from` over `to`, replacing it: a rename where both lie on one file
// system, else a copy that is synced to disk, renamed into place, and the
// source removed. The mode bits go along. 0, or the errno of the failure.
int MoveFileReplacing(const std::string& from, const std::string& to);

}  // namespace platform
