// Patchrunner: the updater of Lookwise. Started by Lookwise56 once a week
// ("/Silent") or on the user's request (no argument); checks for a newer
// release, asks, downloads and runs its installer. See Updater.h.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Updater.h"
#include "UpdateSettings.h"
#include "log/UpdateLog.h"
#include "platform/Folders.h"
#include "platform/NamedLock.h"
#include "platform/Registry.h"
#include "util/ProgramNames.h"

namespace {

// The updater's own single-instance lock, formed like the main program's
// from its name and the two-part version.
constexpr const char* kUpdaterLock = "AppExe__Patchrunner 5.6";

// Printed alone by --help and /?, and after the message of every argument error, so its lines must
// stay in step with the options main and SetValue accept.
const char kUsage[] =
    "Usage: Patchrunner [/Silent] [--yes] [--show-log]\n"
    "       Patchrunner --set NAME=VALUE | --set-password | --version\n"
    "  /Silent        automatic check: show only the question of an available update\n"
    "  --yes          answer that question Yes (download and run the installer)\n"
    "  --show-log     print Logs/Update.log at the end\n"
    "  --set          store a setting: UpdateFtpHost, UpdateFtpPort, UpdateFtpUser,\n"
    "                 UpdateHttpServer, UpdateWebPage, UpdateTimeoutMs (empty VALUE clears it)\n"
    "  --set-password read the FTP password from standard input and store it\n";

// An option: "/name", "-name" or "--name", ignoring case.
bool IsOption(const std::string& arg, const char* name) {
  // skip is 2 for "--", 1 for a single '/' or '-', else 0: "--Yes" compares "Yes" with "yes"
  // ignoring case and matches, while a bare "yes" has skip 0 and is never an option.
  size_t skip = arg.compare(0, 2, "--") == 0 ? 2 : (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) ? 1 : 0;
  return skip > 0 && strcasecmp(arg.c_str() + skip, name) == 0;
}

// Splits at the first '=', so a value may hold more '='; a missing '=', an unknown name and the
// password are all refused with the usage, the password having to come through --set-password.
int SetValue(const std::string& assignment) {
  size_t eq = assignment.find('=');
  std::string name = assignment.substr(0, eq), value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
  std::string error;
  if (eq == std::string::npos || !UpdateSettings::IsKnownName(name) || strcasecmp(name.c_str(), "UpdateFtpPassword") == 0) {
    std::fprintf(stderr, "%s: --set takes NAME=VALUE with one of the settings below (the password: --set-password)\n%s",
                 kUpdaterExeName, kUsage);
    return kUpdaterInvalidArgs;
  }
  // An empty value is not validated because it clears the stored setting instead of writing it.
  if (!value.empty() && !UpdateSettings::Validate(name, value, &error)) {
    std::fprintf(stderr, "%s: %s\n", kUpdaterExeName, error.c_str());
    return kUpdaterInvalidArgs;
  }
  // Returns kUpdaterFailed when the user store refuses the write or delete, kUpdaterInvalidArgs
  // only for bad input.
  platform::RegistryStore& store = platform::RegistryStore::User();
  const util::Status stored = value.empty() ? store.DeleteValue(UpdateSettings::kKey, name)
                                             : store.SetString(UpdateSettings::kKey, name, value);
  if (!stored.ok()) {
    std::fprintf(stderr, "%s: cannot store %s: %s\n", kUpdaterExeName, name.c_str(), stored.message().c_str());
    return kUpdaterFailed;
  }
  return kUpdaterOk;
}

// Reads one line from standard input; the prompt appears only on a terminal and typing is echoed,
// since echo is never switched off.
int SetPassword() {
  if (isatty(STDIN_FILENO)) std::fprintf(stderr, "FTP password (the line is shown as typed): ");
  std::string password;
  std::getline(std::cin, password);
  // Drops a CR left by CRLF input: "pw\r\n" gives getline "pw\r", stored as "pw".
  if (!password.empty() && password.back() == '\r') password.pop_back();
  std::string error;
  if (!UpdateSettings::Validate("UpdateFtpPassword", password, &error)) {
    std::fprintf(stderr, "%s: %s\n", kUpdaterExeName, error.c_str());
    return kUpdaterInvalidArgs;
  }
  platform::RegistryStore& store = platform::RegistryStore::User();
  // Unlike SetValue, the empty line (or end of input) is validated first, then deletes the stored
  // password.
  const util::Status stored = password.empty()
                                  ? store.DeleteValue(UpdateSettings::kKey, "UpdateFtpPassword")
                                  : store.SetString(UpdateSettings::kKey, "UpdateFtpPassword", password);
  if (!stored.ok()) {
    std::fprintf(stderr, "%s: cannot store the password: %s\n", kUpdaterExeName, stored.message().c_str());
    return kUpdaterFailed;
  }
  return kUpdaterOk;
}

// Keeps the trailing slash: "/opt/app/updater" gives "/opt/app/"; with no '/', rfind's npos plus
// one wraps to 0 and the result is "".
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

}  // namespace

int main(int argc, char** argv) {
  UpdaterOptions options;
  // Arguments are read in order; --version, --set, --set-password and help return at once, so
  // anything after them is ignored, and "--set" as the last argument falls through to the
  // unknown-argument error.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (IsOption(arg, "silent")) {
      options.silent = true;
    } else if (IsOption(arg, "yes")) {
      options.yes = true;
    } else if (IsOption(arg, "show-log")) {
      options.showLog = true;
    } else if (arg == "--version") {
      std::printf("%s %s\n", kUpdaterExeName, kAppVersion);
      return kUpdaterOk;
    } else if (arg == "--set" && i + 1 < argc) {
      return SetValue(argv[i + 1]);
    } else if (arg == "--set-password") {
      return SetPassword();
    } else if (IsOption(arg, "help") || arg == "/?") {
      std::fputs(kUsage, stdout);
      return kUpdaterOk;
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n%s", kUpdaterExeName, arg.c_str(), kUsage);
      return kUpdaterInvalidArgs;
    }
  }

  // One updater at a time; a second one ends at once.
  util::StatusOr<std::unique_ptr<platform::NamedLock>> single = platform::NamedLock::Take(kUpdaterLock);
  // A failed take or an empty lock both end here with kUpdaterOk, so a second instance is no
  // error; an empty message shows the busy text.
  if (!single.ok() || !*single) {
    const std::string& error = single.status().message();
    std::fprintf(stderr, "%s: %s\n", kUpdaterExeName,
                 error.empty() ? "another update check is running" : error.c_str());
    return kUpdaterOk;
  }

  // Settings and folders are read only after parsing and the lock, so --set and --set-password
  // never take the lock.
  platform::RegistryStore& store = platform::RegistryStore::User();
  options.settings.Load(store);
  options.dataFolder = UpdaterDataFolder(store);
  options.currentFolder = platform::CurrentFolder();
  options.programFolder = FolderOf(platform::ExecutablePath());
  options.progressOnTerminal = isatty(STDERR_FILENO) == 1;
  // Asking needs both standard input and standard error to be terminals; a redirected run cannot
  // be asked.
  options.canAsk = isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;

  CUpdateLog log;
  // A log that cannot be opened is only reported; the update still runs with it.
  if (!log.Open(CUpdateLog::PathIn(options.dataFolder), kUpdaterExeName, kAppVersion))
    std::fprintf(stderr, "%s: cannot open %s\n", kUpdaterExeName, CUpdateLog::PathIn(options.dataFolder).c_str());
  // Run's result becomes the process exit code.
  return CUpdater(std::move(options), log).Run();
}
