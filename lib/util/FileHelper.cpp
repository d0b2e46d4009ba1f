// Path texts, existence and size, and special folders.
#include "util/FileHelper.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "util/Format.h"

// An empty path stays empty, so an unknown home folder from HomeFolder stays empty and callers can
// test for that.
void CFileHelper::EnsureTrailingBackSlash(std::string& path) {
  if (!path.empty() && path.back() != '/') path += '/';
}

void CFileHelper::RemoveTrailingBackSlash(std::string& path) {
  // The size check keeps the root "/" whole. Only one slash goes, so "a//" becomes "a/".
  if (path.size() > 1 && path.back() == '/') path.pop_back();
}

void CFileHelper::RemovePath(std::string& path) {
  const size_t slash = path.rfind('/');
  // A path ending in "/" leaves an empty text: "a/b/" becomes "".
  if (slash != std::string::npos) path.erase(0, slash + 1);
}

bool CFileHelper::SplitPathFile(std::string_view fullPath, std::string& folder, std::string& file) {
  const size_t slash = fullPath.rfind('/');
  if (slash == std::string_view::npos) {
    folder.clear();
    file.assign(fullPath);
    return false;
  }
  // The slash stays with the folder: "/x/y.pdf" gives "/x/" and "y.pdf", and "/" gives "/" and an
  // empty file.
  folder.assign(fullPath.substr(0, slash + 1));
  file.assign(fullPath.substr(slash + 1));
  return true;
}

bool CFileHelper::GetExtension(std::string_view path, std::string& extension) {
  const size_t slash = path.rfind('/');
  // The period is looked for only in the last component, so "dir.v2/file" has no extension.
  // "a.tar.gz" gives ".gz" and ".bashrc" gives ".bashrc".
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    extension.clear();
    return false;
  }
  extension.assign(name.substr(dot));
  return true;
}

std::string CFileHelper::MakeLegalFilename(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes are compared unsigned, so UTF-8 bytes from 0x80 up stay. Replacement is byte for byte,
    // so the length never changes.
    if (u < 0x20 || u == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

bool CFileHelper::DoesFileExist(const std::string& path) {
  struct stat info;
  // The empty path is tested first. Any stat failure, such as a missing entry or a denied search,
  // reads as "does not exist".
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool CFileHelper::DoesFolderExist(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CFileHelper::GetFileSize(const std::string& path, int64_t& bytes) {
  struct stat info;
  // On false, `bytes` is left as it was.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  bytes = static_cast<int64_t>(info.st_size);
  return true;
}

namespace {

std::string HomeFolder() {
  // HOME wins when it is set and non-empty; otherwise the password database entry for the real
  // user id is used.
  const char* home = std::getenv("HOME");
  std::string folder;
  if (home && *home) {
    folder = home;
  } else {
    // A database entry larger than this buffer makes getpwuid_r fail, and the folder stays empty.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
      folder = found->pw_dir;
    }
  }
  CFileHelper::EnsureTrailingBackSlash(folder);
  return folder;
}

// The folder that user-dirs.dirs names for `key` ("XDG_DESKTOP_DIR"), or
// `fallback` below the home folder.
std::string UserDir(const char* key, const char* fallback) {
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is given a "/" because it may lack one; otherwise "~/.config/" is used.
  const std::string configFolder = (config && *config) ? std::string(config) + "/" : home + ".config/";
  // A missing or unreadable file makes the first getline fail, which leads straight to the
  // fallback.
  std::ifstream in(configFolder + "user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(in, line)) {
    // Only a line that starts with exactly "KEY=" matches, so comment lines and lines with leading
    // blanks are skipped. The first matching line decides.
    if (!line.starts_with(prefix)) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) {
      // With home "/home/u/", "$HOME/Desktop" becomes "/home/u/Desktop" and a bare "$HOME" becomes
      // "/home/u/". The 6 skips the slash after $HOME because home already ends in one.
      value = home + value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
    } else if (value.empty() || value[0] != '/') {
      break;  // not a form the file may hold: use the default
    }
    CFileHelper::EnsureTrailingBackSlash(value);
    return value;
  }
  // This is reached both when no line matches and after the break above.
  return home + fallback;
}

}  // namespace

std::string CFileHelper::GetSpecialFolder(eSpecialFolder folder) {
  switch (folder) {
    case sfHome:
      return HomeFolder();
    case sfDesktop:
      return UserDir("XDG_DESKTOP_DIR", "Desktop/");
    case sfDocuments:
      return UserDir("XDG_DOCUMENTS_DIR", "Documents/");
    case sfSystem:
      return "/usr/";
    case sfProgramFiles:
      return "/opt/";
  }
  // Only a value outside the named enumerators gets here, and it gives an empty folder.
  return {};
}
