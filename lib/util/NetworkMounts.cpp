// Network mounts from the mount table, and stat() with a time-out.
#include "util/NetworkMounts.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace util {
namespace {

// "\040" -> " ", "\011" -> tab, "\012" -> newline, "\134" -> "\".
std::string DecodeOctalEscapes(std::string_view field) {
  // A backslash is decoded only when three more characters follow and they are octal digits with
  // the first no higher than 3, so the value stays within 0-255. Anything else is copied as it is,
  // including a backslash near the end.
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        // Worked example: "\134" gives 1*64 + 3*8 + 4 = 92.
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        // Skips the three digits; the loop's ++i then steps past the last one.
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// A field is a run of anything but spaces and tabs. Any number of blanks separates fields, and
// leading or trailing blanks give no empty field.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    pos = end;
  }
  return fields;
}

}  // namespace

// Each line gives source, mount point and type from its first three fields; later fields are
// ignored. A last line without a newline is still read.
std::vector<MountEntry> ParseMountTable(std::string_view table) {
  std::vector<MountEntry> mounts;
  size_t pos = 0;
  while (pos < table.size()) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    const std::vector<std::string_view> fields = SplitFields(table.substr(pos, end - pos));
    pos = end + 1;
    // Blank lines and lines with fewer than three fields are dropped.
    if (fields.size() < 3) continue;
    MountEntry entry{DecodeOctalEscapes(fields[0]), DecodeOctalEscapes(fields[1]), std::string(fields[2])};
    // A mount point is kept only when it is absolute after decoding.
    if (entry.mountPoint.empty() || entry.mountPoint[0] != '/') continue;
    // The trailing slash makes the prefix test in FindNetworkMount stop at folder boundaries:
    // "/mnt/nas/" is not a prefix of "/mnt/nasx/". The root stays "/".
    if (entry.mountPoint.back() != '/') entry.mountPoint += '/';
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

// The whole file is read into one text and then parsed; a file that cannot be opened gives an
// empty list.
std::vector<MountEntry> ReadMountTable() {
  std::ifstream in("/proc/self/mounts");
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMountTable(text.str());
}

bool IsNetworkFsType(std::string_view fsType) {
  // Only exact, case-sensitive names count; another "fuse." type is not a network one.
  static constexpr std::string_view kTypes[] = {
      "nfs",  "nfs4",    "cifs",      "smb3",   "smbfs",       "ncpfs",      "afs",
      "ceph", "9p",      "glusterfs", "lustre", "fuse.sshfs",  "fuse.rclone", "fuse.glusterfs",
      "davfs", "fuse.davfs2", "fuse.s3fs", "fuse.smbnetfs",
  };
  for (std::string_view type : kTypes) {
    if (fsType == type) return true;
  }
  return false;
}

const MountEntry* FindNetworkMount(const std::vector<MountEntry>& mounts, std::string_view path) {
  std::string folder(path);
  // The path gets the same trailing slash as the mount points, so a path naming a mount point
  // itself matches it. An empty path becomes "/" and matches only the root.
  if (folder.empty() || folder.back() != '/') folder += '/';
  // The last matching entry of a mount point wins: a later mount covers an
  // earlier one at the same place.
  const MountEntry* best = nullptr;
  for (const MountEntry& m : mounts) {
    // With ">=", a later entry of equal length replaces an earlier one. Example: with "/" as ext4
    // and "/mnt/nas/" as nfs, the path "/mnt/nas/docs" picks "/mnt/nas/".
    if (folder.starts_with(m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size())) {
      best = &m;
    }
  }
  // Only the innermost mount decides: a local mount inside a network one gives null.
  return best && IsNetworkFsType(best->fsType) ? best : nullptr;
}

std::vector<MountEntry> NetworkMounts(const std::vector<MountEntry>& mounts) {
  std::vector<MountEntry> out;
  for (const MountEntry& m : mounts) {
    if (IsNetworkFsType(m.fsType)) out.push_back(m);
  }
  return out;
}

bool AnswersWithin(const std::string& path, int timeoutMs) {
  struct Shared {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
  };
  // The state lives on the heap, not on the stack, because the thread may outlive this call. Its
  // copy of the shared_ptr keeps the mutex and the flag alive.
  auto shared = std::make_shared<Shared>();
  try {
    // Detached: a stat() stuck on a dead server must not hold the caller;
    // the thread ends by itself whenever the call returns.
    std::thread([shared, path] {
      // The result of stat() is ignored: success or error, any return counts as an answer.
      struct stat info;
      ::stat(path.c_str(), &info);
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->answered = true;
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return true;  // no thread to spare: treat the mount as there
  }
  std::unique_lock<std::mutex> hold(shared->lock);
  // A negative time-out becomes 0, which only reports whether the thread has already answered. The
  // predicate covers spurious wake-ups and a notify sent before the wait began.
  return shared->done.wait_for(hold, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                               [&] { return shared->answered; });
}

}  // namespace util
