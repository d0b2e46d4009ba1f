// Moving files and folders to the freedesktop trash.
#include "platform/Trash.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/DirList.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "util/Format.h"

namespace platform {
namespace {

// The Path= value: the path as a URI path, '/' and unreserved bytes kept.
std::string EncodePath(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      StrAppendFormat(out, "%%%02X", c);
    }
  }
  return out;
}

// Cuts a name to at most `max` bytes without splitting a UTF-8 character.
std::string CutName(const std::string& name, size_t max) {
  if (name.size() <= max) return name;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// The n-th candidate name in the trash: "report.pdf", "report.2.pdf", ...
// kept short enough that "<name>.trashinfo" is still a valid file name.
std::string CandidateName(const std::string& base, bool isFolder, int n) {
  std::string stem = base, ext;
  size_t dot = base.rfind('.');
  if (!isFolder && dot != std::string::npos && dot > 0 && base.size() - dot <= 16) {
    stem = base.substr(0, dot);
    ext = base.substr(dot);
  }
  std::string suffix = n > 1 ? StrFormat(".%d", n) : std::string();
  return CutName(stem, 200 - suffix.size() - ext.size()) + suffix + ext;
}

std::string DeletionDate() {
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// The trash to use for an item on device `dev`: the home trash when it is
// on the same file system, else the one at the top of the item's mount.
util::StatusOr<std::string> ChooseTrash(const std::string& absPath, dev_t dev) {
  std::string home = HomeTrashFolder();
  struct stat st;
  if (MakeFolders(home + "files").ok() && MakeFolders(home + "info").ok() &&
      stat((home + "files").c_str(), &st) == 0 && st.st_dev == dev) {
    return home;
  }
  MountEntry mount;
  if (!FindMount(absPath, ReadMountInfo(), &mount))
    return util::Status::NotFound("no trash on the file system of " + absPath);
  std::string top = mount.mountPoint == "/" ? std::string() : mount.mountPoint;
  std::string own = top + StrFormat("/.Trash-%u/", unsigned(geteuid()));
  if (MakeFolders(own + "files").ok() && MakeFolders(own + "info").ok() &&
      stat((own + "files").c_str(), &st) == 0 && st.st_dev == dev) {
    return own;
  }
  return util::Status::NotFound("no trash on the file system of " + absPath);
}

}  // namespace

std::string HomeTrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) {
    std::string folder = data;
    if (folder.back() != '/') folder += '/';
    return folder + "Trash/";
  }
  const char* home = std::getenv("HOME");
  std::string folder = home && *home ? home : "/";
  if (folder.back() != '/') folder += '/';
  return folder + ".local/share/Trash/";
}

util::Status MoveToTrash(const std::string& path, std::string* trashedAs) {
  std::string absPath = !path.empty() && path[0] == '/' ? path : CurrentFolder() + path;
  while (absPath.size() > 1 && absPath.back() == '/') absPath.pop_back();
  std::string base = absPath.substr(absPath.rfind('/') + 1);
  if (base.empty() || base == "." || base == "..")
    return util::Status::InvalidArgument("cannot move " + path + " to the trash");
  struct stat st;
  if (lstat(absPath.c_str(), &st) != 0)
    return util::Status::IoError(StrFormat("cannot move %s to the trash: %s", absPath.c_str(), std::strerror(errno)));
  util::StatusOr<std::string> chosen = ChooseTrash(absPath, st.st_dev);
  if (!chosen.ok()) return chosen.status();
  const std::string& trash = *chosen;

  const std::string info = StrFormat("[Trash Info]\nPath=%s\nDeletionDate=%s\n", EncodePath(absPath).c_str(),
                                     DeletionDate().c_str());
  for (int n = 1; n < 10000; ++n) {
    std::string name = CandidateName(base, S_ISDIR(st.st_mode), n);
    std::string infoPath = trash + "info/" + name + ".trashinfo";
    std::string target = trash + "files/" + name;
    // The info file, made exclusively, is what reserves the name.
    int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return util::Status::IoError(StrFormat("cannot write %s: %s", infoPath.c_str(), std::strerror(errno)));
    struct stat taken;
    if (lstat(target.c_str(), &taken) == 0) {  // a file without its info file
      close(fd);
      unlink(infoPath.c_str());
      continue;
    }
    bool written = WriteAll(fd, info);
    close(fd);
    if (!written || rename(absPath.c_str(), target.c_str()) != 0) {
      util::Status failed =
          util::Status::IoError(StrFormat("cannot move %s to the trash: %s", absPath.c_str(), std::strerror(errno)));
      unlink(infoPath.c_str());
      return failed;
    }
    if (trashedAs) *trashedAs = target;
    return util::Status::OK();
  }
  return util::Status::Busy("no free name in the trash for " + absPath);
}

}  // namespace platform
