// The updater's run: read the version file (FTP first, HTTP when that
// fails), compare its release with the installed Lookwise56, ask, then
// either send the user's browser to the installer (when only HTTP
// answered) or download the installer by FTP, check it against the
// checksum of the version file, and run it. Every step goes to the update
// log; failures are shown too unless the run is silent. The one question,
// "Update Available", is asked even in a silent run.
#pragma once

#include <string>

#include "UpdateSettings.h"
#include "UpdateVersion.h"

class CUpdateLog;

struct UpdaterOptions {
  bool silent = false;   // automatic check: show nothing but the question
  bool yes = false;      // the user agreed beforehand ("--yes"): no question
  bool showLog = false;  // show the update log at the end ("--show-log")
  UpdateSettings settings;
  std::string dataFolder;     // ends in "/": Downloads/ go below it
  std::string currentFolder;  // where Lookwise56 is looked for first
  std::string programFolder;  // then here (the updater's own folder)
  bool progressOnTerminal = false;
  // Whether a person can answer a question here; without one, a question
  // whose Yes starts an install answers No and the log says how to run it.
  bool canAsk = false;
};

// Exit codes of Patchrunner.
enum : int {
  kUpdaterOk = 0,          // the check ran: no update, declined, or installed
  kUpdaterFailed = 1,      // a check, download or installer failed
  kUpdaterInvalidArgs = 2,
};

class CUpdater {
 public:
  CUpdater(UpdaterOptions options, CUpdateLog& log);
  int Run();

  // What the run found, for the caller and the tests.
  bool UsedHttp() const { return usedHttp_; }
  const std::string& LocalVersion() const { return localVersion_; }
  const UpdateConfig& Config() const { return config_; }

  // The folder the installer is downloaded into (private to the user).
  std::string DownloadFolder() const { return options_.dataFolder + "Downloads/"; }

 private:
  bool DoFtpCheck(std::string* text);
  bool DoHttpCheck(std::string* text);
  std::string FindLocalVersion();
  int DoAsk();
  int OpenInBrowser(const std::string& url);
  int DownloadAndRun();
  int Refuse(const std::string& text);
  int RunInstaller(const std::string& file);
  int DoFail(const std::string& text, unsigned icon);
  void DoShow(const std::string& caption, const std::string& text, unsigned flags);
  void ShowLog();

  UpdaterOptions options_;
  CUpdateLog& log_;
  std::string ftpError_, httpError_;
  bool usedHttp_ = false;
  std::string localVersion_;
  UpdateConfig config_;
};

// The SHA-256 of a file in lower-case hex; "" when it cannot be read.
std::string FileSha256(const std::string& path);
