// Network mounts (nfs, cifs, sshfs, ...): which folders lie on one, and
// whether a mount answers. A dead server makes stat() hang, so the question
// is asked on a thread of its own and given up after a time-out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace util {

struct MountEntry {
  std::string source;      // server:/export, //host/share, ...
  std::string mountPoint;  // with a trailing "/"
  std::string fsType;
};

// The entries of a mount table in the /proc/self/mounts form, octal escapes
// ("\040") decoded.
std::vector<MountEntry> ParseMountTable(std::string_view table);
// The mounts of this process; empty when the table cannot be read.
std::vector<MountEntry> ReadMountTable();

bool IsNetworkFsType(std::string_view fsType);
// The network mount holding `path` (the longest mount point that is a prefix
// of it, when that mount is a network one), or null.
const MountEntry* FindNetworkMount(const std::vector<MountEntry>& mounts, std::string_view path);
// The network mounts of the table.
std::vector<MountEntry> NetworkMounts(const std::vector<MountEntry>& mounts);

// stat() of `path` with a time-out: true when it answered (found or not)
// within `timeoutMs`.
bool AnswersWithin(const std::string& path, int timeoutMs);

}  // namespace util
