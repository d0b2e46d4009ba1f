// Where the updater looks for updates, from the per-user settings store
// (the main program's key): the FTP server with its port, account and
// password, the HTTP server of the version file and the web page named in
// the failure text. Nothing is built in: with neither server set there is
// no update location. The password stays in the store (a file only its
// owner can read) and in memory; it is never logged or shown.
#pragma once

#include <string>

namespace platform {
class RegistryStore;
}

struct UpdateSettings {
  static constexpr const char* kKey = "SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings";
  // The folder below the HTTP server that holds the version file and the
  // installers, when the server's location names no folder of its own.
  static constexpr const char* kDefaultHttpFolder = "/zadova/400_0/media/";

  std::string ftpHost;  // "UpdateFtpHost": a host name or address
  int ftpPort = 21;     // "UpdateFtpPort"
  std::string ftpUser;  // "UpdateFtpUser"
  std::string ftpPassword;  // "UpdateFtpPassword"
  std::string httpServer;   // "UpdateHttpServer": http(s)://host[:port][/folder/]
  std::string webPage;      // "UpdateWebPage": where people can fetch the update
  int timeoutMs = 15000;    // "UpdateTimeoutMs": connection time-out

  void Load(platform::RegistryStore& store);

  bool HasFtp() const { return !ftpHost.empty(); }
  bool HasHttp() const { return !httpServer.empty(); }
  // The location of a file on the FTP server, without the account.
  std::string FtpUrl(const std::string& file) const;
  // The location of a file in the HTTP folder.
  std::string HttpUrl(const std::string& file) const;
  // The page named where an update failed: the web page, else the HTTP
  // folder, else "" .
  std::string DownloadPage() const;

  // Checks a value before it is stored; false with `error` when it is not
  // one the updater can use. Names are the store's value names.
  static bool Validate(const std::string& name, const std::string& value, std::string* error);
  static bool IsKnownName(const std::string& name);
};

// The data folder the main program uses (ending in "/"): $LOOKWISE_HOME, else
// its stored "DBPath" when that is an absolute folder, else the per-user
// data folder.
std::string UpdaterDataFolder(platform::RegistryStore& store);
