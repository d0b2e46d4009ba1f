// One folder's entries with the facts the walker and the tools compare
// (size, last-write time as FILETIME, folder, hidden, link), the stat of a
// path that may sit on a network mount that does not answer, and the test
// for network mounts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/Status.h"

namespace platform {

struct DirEntry {
  std::string name;
  bool isFolder = false;   // a folder, or a link to one (see isSymlink)
  bool isSymlink = false;  // the entry itself is a symbolic link
  bool hidden = false;     // the name begins with "."
  uint64_t size = 0;       // bytes; 0 for folders
  uint64_t lastWrite = 0;  // FILETIME: 100 ns units since 1601-01-01 UTC
};

// FILETIME of a time in seconds and nanoseconds since 1970-01-01 UTC; 0 for
// times before 1601.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

// The entries of `folder` (without "." and ".."), sorted by name, byte by
// byte. Links are described by what they point to (a broken link by the link
// itself) and flagged. Fails when the folder cannot be read; entries that
// vanish meanwhile are left out.
util::Status ListFolder(const std::string& folder, std::vector<DirEntry>* entries);

// The facts of one path, links followed; `name` is its last component.
// False when it does not exist or cannot be read.
bool StatPath(const std::string& path, DirEntry* info);

// As StatPath, but gives up after `timeoutMs` (a hung network mount): the
// stat runs on a helper thread that is left to finish on its own.
bool StatWithTimeout(const std::string& path, int timeoutMs, DirEntry* info = nullptr);
// Whether a stat of `path` answers (found or not) within `timeoutMs`.
bool AnswersWithin(const std::string& path, int timeoutMs);

struct MountEntry {
  std::string mountPoint;  // without a trailing "/" except for "/"
  std::string fsType;      // "ext4", "nfs4", "fuse.sshfs", ...
  std::string source;      // "server:/export", "//host/share", "/dev/sda1", ...
};

// The mounts of a /proc/self/mountinfo text in its order, octal escapes
// ("\040") decoded; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& mountinfo);
// The mount that holds `path` in a /proc/self/mountinfo text: the longest
// mount point that is `path` or one of its parents. False when none is.
bool FindMount(const std::string& path, const std::string& mountinfo, MountEntry* mount);
// The current /proc/self/mountinfo ("" when unreadable).
std::string ReadMountInfo();
// Whether a file-system type reaches files over the network.
bool IsNetworkFileSystem(const std::string& fsType);
// Whether `path` lies on a network mount (nfs, cifs, sshfs, ...).
bool IsNetworkMount(const std::string& path);
// The network mounts of a /proc/self/mountinfo text.
std::vector<MountEntry> NetworkMounts(const std::string& mountinfo);

}  // namespace platform
