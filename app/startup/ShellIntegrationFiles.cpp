// Desktop entry files: folders, quoting and whole-file writes.
#include "startup/ShellIntegrationFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace shellint {
namespace {

namespace fs = std::filesystem;

// An empty path becomes "/", and a path that already ends in "/" comes back unchanged, so joining
// never yields "//".
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// An XDG base folder: the variable when it holds an absolute path, else
// the fallback below the home folder.
std::string BaseFolder(const char* variable, const char* underHome) {
  // A relative value such as "cfg" is treated as unset, so XDG_CONFIG_HOME=cfg gives
  // "$HOME/.config/".
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return WithSlash(value);
  const char* home = std::getenv("HOME");
  // With HOME unset or empty, the fallback sits under the root, e.g. "/.local/share/".
  std::string folder = home && *home ? home : "/";
  return WithSlash(folder) + underHome;
}

std::string SystemText(int error) { return std::strerror(error); }

}  // namespace

std::string ConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config/"); }
std::string DataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share/"); }

std::string AutostartFolder() { return ConfigHome() + "autostart/"; }
std::string ActionsFolder() { return DataHome() + "file-manager/actions/"; }
std::string ServiceMenusFolder() { return DataHome() + "kio/servicemenus/"; }

std::string ExecArg(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    // The backslash goes in before the character and the extra "%" after it. For example, a%b"c
    // becomes "a%%b\"c", surrounding quotes included.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  return quoted;
}

std::string StringValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // A tab becomes the two characters backslash and "t". Every other character, quotes included,
  // passes through as is.
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  return out;
}

WriteResult WriteWholeFile(const std::string& path, const std::string& text, unsigned mode) {
  auto failed = [](WriteStep step, const std::string& why) { return WriteResult{step, util::Status::IoError(why)}; };
  std::error_code ec;
  fs::path target(path);
  fs::create_directories(target.parent_path(), ec);
  if (ec) return failed(WriteStep::kOpen, ec.message());
  const std::string temp = path + ".new";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return failed(WriteStep::kOpen, SystemText(errno));
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // errno is saved right after fwrite and again right after fclose, so the reported text belongs
  // to the step that failed and not to a later call.
  int writeErrno = errno;
  bool closed = std::fclose(file) == 0;
  int closeErrno = errno;
  if (!written || !closed) {
    // The partial "<path>.new" is deleted and `path` itself is left as it was.
    std::remove(temp.c_str());
    return written ? failed(WriteStep::kClose, SystemText(closeErrno)) : failed(WriteStep::kWrite, SystemText(writeErrno));
  }
  // The bits are set on the temporary file before the rename, so the target appears with `mode`
  // already in place; the rename replaces an existing target in one step.
  fs::permissions(temp, static_cast<fs::perms>(mode), fs::perm_options::replace, ec);
  if (!ec) fs::rename(temp, target, ec);
  if (ec) {
    std::remove(temp.c_str());
    return failed(WriteStep::kClose, ec.message());
  }
  return {};
}

util::Status RemoveFile(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  // A file that is already gone is not an error, so removing the same entry twice succeeds.
  if (ec && ec != std::errc::no_such_file_or_directory) return util::Status::IoError(ec.message());
  return util::Status::OK();
}

}  // namespace shellint
