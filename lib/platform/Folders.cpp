// Where the program keeps its files: data, registry, runtime and temporary
// folders, each taken from the XDG variables with the usual fallbacks.
#include "platform/Folders.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "util/Format.h"

namespace platform {
namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// A variable's value, or "" when unset or empty (an empty XDG variable
// counts as unset).
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  }
  if (home.empty()) home = "/";
  return WithSlash(home);
}

// Creates `folder` (without its trailing "/") as a private folder, or checks
// that an existing one is a real folder of this user that nobody else can
// enter. The runtime folder holds the locks and the message bus, so another
// user must not be able to plant files there.
util::Status MakePrivateFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return util::Status::IoError(StrFormat("cannot create %s: %s", path.c_str(), std::strerror(errno)));
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return util::Status::IoError(StrFormat("cannot read %s: %s", path.c_str(), std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return util::Status::InvalidArgument(StrFormat("%s is not a folder", path.c_str()));
  if (st.st_uid != geteuid()) {
    return util::Status::InvalidArgument(
        StrFormat("%s belongs to another user (uid %u)", path.c_str(), unsigned(st.st_uid)));
  }
  if ((st.st_mode & 077) != 0) {
    return util::Status::InvalidArgument(
        StrFormat("%s can be used by other users (mode %03o)", path.c_str(), unsigned(st.st_mode & 0777)));
  }
  return util::Status::OK();
}

}  // namespace

std::string DataFolder() {
  std::string home = Env("LOOKWISE_HOME");
  if (!home.empty()) return WithSlash(home);
  std::string data = Env("XDG_DATA_HOME");
  if (!data.empty()) return WithSlash(data) + "Lookwise5.6/";
  return HomeFolder() + ".local/share/Lookwise5.6/";
}

std::string RegistryFolder() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (!config.empty()) return WithSlash(config) + "Quenwick/";
  return HomeFolder() + ".config/Quenwick/";
}

std::string RuntimeBase(const std::string& runUser) {
  std::string runtime = Env("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return WithSlash(runtime);
  // The folder the login manager makes for the user's session; a link or a
  // folder of someone else is not taken.
  std::string own = WithSlash(runUser) + StrFormat("%u", unsigned(geteuid()));
  struct stat st;
  if (lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) return own + "/";
  return {};
}

util::StatusOr<std::string> RuntimeFolder() {
  std::string base = RuntimeBase();
  std::string folder = base.empty() ? StrFormat("/tmp/Lookwise5.6-%u/", unsigned(geteuid())) : base + "Lookwise5.6/";
  util::Status made = MakePrivateFolder(folder);
  if (!made.ok()) return util::Status(made.code(), "runtime folder unusable: " + made.message());
  return folder;
}

std::string TempFolder() {
  std::string tmp = Env("TMPDIR");
  return WithSlash(tmp.empty() ? std::string("/tmp") : tmp);
}

std::string CurrentFolder() {
  std::string buf(256, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return WithSlash(buf);
}

std::string ExecutablePath() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace platform
