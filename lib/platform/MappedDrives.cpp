// Network mounts as mapped drives: offline checks and bringing them up.
#include "platform/MappedDrives.h"

#include "platform/DirList.h"
#include "util/Format.h"

namespace platform {
namespace {

// Mount points are kept without a trailing "/"; the callers compare folder
// paths, which end in one.
std::string AsFolder(std::string mountPoint) {
  // "/mnt/nas" becomes "/mnt/nas/", "/" stays as it is, and an empty mount point becomes "/".
  if (mountPoint.empty() || mountPoint.back() != '/') mountPoint += '/';
  return mountPoint;
}

}  // namespace

bool MappedDrive_IsOffline(const std::string& path, std::string& text, int timeoutMs) {
  text.clear();
  MountEntry mount;
  // A path on no known mount, or on a local file system, is never offline, and no time-out is
  // spent on it.
  if (!FindMount(path, ReadMountInfo(), &mount) || !IsNetworkFileSystem(mount.fsType)) return false;
  const std::string folder = AsFolder(mount.mountPoint);
  // When the mount answers, text stays empty because it was cleared above.
  if (AnswersWithin(folder, timeoutMs)) return false;
  text = StrFormat("Network drive [%s] (%s, %s) is offline: no answer within %d ms", folder.c_str(),
                   mount.source.c_str(), mount.fsType.c_str(), timeoutMs);
  return true;
}

int MappedDrive_BringPossiblesOnline(std::string* text, int timeoutMs) {
  // text is optional; with null, the mounts that do not answer are only left out of the count.
  if (text) text->clear();
  int answered = 0;
  // The mount table is read afresh on each call, and the mounts are tried one after another, each
  // with its own timeoutMs.
  for (const MountEntry& mount : NetworkMounts(ReadMountInfo())) {
    const std::string folder = AsFolder(mount.mountPoint);
    if (AnswersWithin(folder, timeoutMs)) {
      ++answered;
    } else if (text) {
      // Each silent mount adds one line ending in "\n", so the text collects every mount that did
      // not answer.
      StrAppendFormat(*text, "Network drive [%s] (%s) did not answer\n", folder.c_str(), mount.source.c_str());
    }
  }
  return answered;
}

std::vector<std::string> NetworkMountFolders() {
  std::vector<std::string> folders;
  // No answer check is made here: every current network mount is listed, reachable or not.
  for (const MountEntry& mount : NetworkMounts(ReadMountInfo())) folders.push_back(AsFolder(mount.mountPoint));
  return folders;
}

}  // namespace platform
