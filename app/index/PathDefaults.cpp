// The default index paths and omit folders.
#include "index/PathDefaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include "index/MapPath.h"
#include "platform/MappedDrives.h"
#include "util/FileHelper.h"
#include "util/Format.h"

const std::vector<std::string>& DefaultExcludedTrees() {
  // Kernel and runtime file systems, the operating system and its
  // programs, boot files, variable data, temporary files, removable media
  // (mounted below /media/ and /run/media/), and file system repair space.
  static const std::vector<std::string> kTrees = {
      "/proc/", "/sys/",   "/dev/",  "/run/",   "/boot/", "/usr/",   "/etc/",   "/var/",
      "/opt/",  "/snap/",  "/tmp/",  "/lost+found/", "/bin/", "/sbin/", "/lib/", "/lib32/",
      "/lib64/", "/libx32/", "/media/", "/nix/",
  };
  return kTrees;
}

const std::vector<std::string>& DefaultOmitNames() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names = {
        "Application Data", "Temp",   "Log",        "Logs",       "Internet Logs",
        "LogFiles",         "Fog Files", "Local Settings", "Cookies", "TableTextService",
        "Recycled",         "Recycler", "Recoverybin", "$Recycle.bin", "#Recycle",
        "Tecent",           "Temporary Internet Files", "Winsxs", "Msocache", "NoIndex",
        "iTunes",           "AppData", "Config.msi",
        // Caches, trash folders (the home trash ~/.local/share/Trash/, the
        // shared ".Trash/" and this user's ".Trash-<uid>/" at the top of
        // other file systems), package trees and repository stores.
        ".cache", "Trash", ".Trash", StrFormat(".Trash-%u", static_cast<unsigned>(getuid())), "node_modules",
        ".git",
    };
    return names;
  }();
  return kNames;
}

bool IsRealFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void BuildDefaultPaths(CMap_Path& paths, CMap_Path& omits, const std::string& programFolder,
                       const std::function<bool(const std::string&)>& isFolder) {
  paths.RemoveAllEntries();
  omits.RemoveAllEntries();

  // Automounted network file systems come up, so that the folders below
  // them can be seen.
  platform::MappedDrive_BringPossiblesOnline();

  auto add = [&paths](std::string path, int include) {
    CFileHelper::EnsureTrailingBackSlash(path);
    paths.Add(path, include, true);
  };
  add("/", 1);
  for (const std::string& tree : DefaultExcludedTrees())
    if (isFolder(tree)) add(tree, 0);
  // The operating system's and the installed programs' folders as the
  // system names them, and the program's own data folder.
  for (const std::string& special :
       {CFileHelper::GetSpecialFolder(sfSystem), CFileHelper::GetSpecialFolder(sfProgramFiles), programFolder}) {
    if (!special.empty() && isFolder(special)) add(special, 0);
  }

  for (const std::string& name : DefaultOmitNames()) omits.Add(name, 1, true);
}
