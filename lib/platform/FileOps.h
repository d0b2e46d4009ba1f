// Small file-system steps shared by the stores that write their own files
// (the registry store, the trash, the index, the logs, the updater): making a
// chain of folders or a private one, writing a whole buffer to a descriptor,
// replacing a file by another, and keeping the data folder and its files
// private.
#pragma once

#include <string>

#include "util/Status.h"

namespace platform {

// Creates `folder` and every missing parent with mode 0700. A failure says
// which one could not be made and why.
util::Status MakeFolders(const std::string& folder);
// Writes all of `data` to `fd`, going on after interrupted writes.
bool WriteAll(int fd, const std::string& data);

// Makes `folder` (and missing parents) and leaves it private: a real folder,
// not a link, owned by this user, mode 0700. A failure says why it cannot be
// made so.
util::Status EnsurePrivateFolder(const std::string& folder);

// Moves `from` over `to`, replacing it: a rename where both lie on one file
// system, else a copy that is synced to disk, renamed into place, and the
// source removed. The mode bits go along. 0, or the errno of the failure.
int MoveFileReplacing(const std::string& from, const std::string& to);

// Creates `path` as an empty file only its owner may read and write (0600)
// when nothing is there yet, so that a file filled afterwards (a database
// that SQLite opens, with the -wal and -shm files it makes in the same
// mode) is private from its first byte. An existing file is left as it is.
// False when it could not be made.
bool CreatePrivateFile(const std::string& path);

// True when the file exists and can be read, but it or its folder cannot be
// written by this process: a read-only file, folder or mount, or an
// immutable file (which stop root as well).
bool IsReadOnlyFile(const std::string& path);

// Makes the program's data folder private to its user: created with mode
// 0700 when missing (with its "Logs" folder); an existing folder that other
// users may enter is tightened once, together with the files in it and in
// "Logs" (the index and its -wal/-shm files, the logs, the search history,
// the connection and filter files): group and other lose every right.
// `note` gets a line for the log when something was tightened, else "".
// Fails when the folder cannot be made or is not a folder of this user.
util::Status MakeDataFolderPrivate(const std::string& folder, std::string* note);

}  // namespace platform
