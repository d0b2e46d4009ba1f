// Network mounts (nfs, cifs, sshfs, ...) stand in for mapped network drives:
// which of them hold a path, whether they answer, and waking automounted
// ones. A dead server makes stat() hang, so each question is given up after
// a time-out.
#pragma once

#include <string>
#include <vector>

namespace platform {

// True when `path` lies on a network mount that does not answer within
// `timeoutMs`; `text` then names the mount for the log (it is empty
// otherwise).
bool MappedDrive_IsOffline(const std::string& path, std::string& text, int timeoutMs = 3000);
// Touches every network mount so that automounted ones come up; returns how
// many answered. `text` lists those that did not.
int MappedDrive_BringPossiblesOnline(std::string* text = nullptr, int timeoutMs = 3000);
// The mount points of the current network mounts, each ending in "/".
std::vector<std::string> NetworkMountFolders();

}  // namespace platform
