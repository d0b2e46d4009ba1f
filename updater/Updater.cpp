// The updater's run; see Updater.h.
#include "Updater.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "TransferProgress.h"
#include "UrlTransfer.h"
#include "log/UpdateLog.h"
#include "platform/FileOps.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "platform/Spawn.h"
#include "util/FileHelper.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace {

// The FTP account and one time-out used both for connecting and for stalls; DoHttpCheck clears the
// account again before its fetch.
TransferOptions TransferFor(const UpdateSettings& s) {
  TransferOptions o;
  o.user = s.ftpUser;
  o.password = s.ftpPassword;
  o.connectTimeoutMs = s.timeoutMs;
  o.stallTimeoutMs = s.timeoutMs;
  return o;
}

bool Exists(const std::string& path) {
  struct stat st;
  // Only regular files count; a folder with the program's name is skipped.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Reads in 64 KiB blocks: the loop also runs for the last short block, where read fails but gcount
// still holds its size, and stops once gcount is 0. Each digest byte becomes two lower-case hex
// digits, matching the lower-cased sha256 of UpdateConfig.
std::string FileSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) EVP_DigestUpdate(ctx, buf, static_cast<size_t>(in.gcount()));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += StrFormat("%02x", md[i]);
  return hex;
}

CUpdater::CUpdater(UpdaterOptions options, CUpdateLog& log) : options_(std::move(options)), log_(log) {}

// A silent run shows nothing through here; the question and the refusals call ShowMessageBox
// directly.
void CUpdater::DoShow(const std::string& caption, const std::string& text, unsigned flags) {
  if (!options_.silent) platform::ShowMessageBox(caption, "", text, flags);
}

// Logs, shows the text unless silent, and returns kUpdaterFailed so callers can return its result.
int CUpdater::DoFail(const std::string& text, unsigned icon) {
  log_.Write(text);
  DoShow(kAppName, text, platform::MB_OK | icon);
  return kUpdaterFailed;
}

int CUpdater::Run() {
  const UpdateSettings& s = options_.settings;
  log_.Write(StrFormat("upCheck.CheckForUpdate()  silent=%d", options_.silent ? 1 : 0));
  int rc = kUpdaterOk;
  // With neither server set the run fails at once and no transfer is tried.
  if (!s.HasFtp() && !s.HasHttp()) {
    rc = DoFail("No update location is set: set UpdateFtpHost or UpdateHttpServer (Patchrunner --set NAME=VALUE)",
               platform::MB_ICONWARNING);
    ShowLog();
    return rc;
  }

  // A route gives text when the version file has some before its "#" (or
  // the web server says the file is missing).
  const char* kNotFound = "The page cannot be found";
  std::string text;
  // FTP counts only when its text has something before a "#"; an empty or "#"-less first line
  // falls through to HTTP.
  bool haveText = s.HasFtp() && DoFtpCheck(&text) && !VersionFileLine(text).empty();
  if (!haveText && s.HasHttp()) {
    // HTTP also counts when the server reported the file missing, so that case gets its own
    // message below; usedHttp_ then records that HTTP gave the text, which later sends a Yes to
    // the browser.
    haveText = DoHttpCheck(&text) && (!VersionFileLine(text).empty() || text.find(kNotFound) != std::string::npos);
    usedHttp_ = haveText;
  }

  if (!haveText) {
    // Each route's error is listed only when that route was tried and failed.
    std::string msg = "Failed to read UpdateConfig file!\r\n";
    if (!httpError_.empty()) msg += "Http Error> " + httpError_ + "\r\n";
    if (!ftpError_.empty()) msg += "Ftp Error> " + ftpError_ + "\r\n";
    rc = DoFail(msg, platform::MB_ICONERROR);
  } else if (text.find(kNotFound) != std::string::npos) {
    rc = DoFail("UpdateConfig file was not found!\r\n", platform::MB_ICONERROR);
  } else {
    std::string why;
    if (!ParseUpdateConfig(text, &config_, &why)) {
      rc = DoFail("UpdateConfig file is not valid!\r\n  " + why, platform::MB_ICONERROR);
    } else {
      // Read only after a valid version file; a missing program yields "", which IsVersionCurrent
      // treats as not current.
      localVersion_ = FindLocalVersion();
      log_.Write("  Local version =[" + localVersion_ + "]");
      log_.Write("  Remote version=[" + config_.version + "]");
      if (IsVersionCurrent(localVersion_, config_.version)) {
        log_.Write("No Update is available at this time");
        DoShow(kAppName, "No Update is available at this time", platform::MB_OK | platform::MB_ICONINFORMATION);
      } else {
        // The result of the question and what follows it becomes the run's exit code.
        rc = DoAsk();
      }
    }
  }
  // Reached on every path past the first check, whatever rc is.
  ShowLog();
  return rc;
}

bool CUpdater::DoFtpCheck(std::string* text) {
  const std::string url = options_.settings.FtpUrl(kVersionFileName);
  log_.Write("upCheck.FtpCheck()");
  log_.Write("  sUrl=[" + url + "]");
  // The version file is downloaded into the private Downloads folder, so that folder is made
  // first.
  std::string folder = DownloadFolder();
  if (util::Status made = platform::EnsurePrivateFolder(folder); !made.ok()) {
    ftpError_ = StrFormat("FtpCheck, FtpDownload failed for: %s", url.c_str()) + "\r\n" + made.message();
    log_.Write(ftpError_);
    log_.Write("  return false");
    return false;
  }
  const std::string local = folder + kVersionFileName;
  std::remove(local.c_str());  // the version file is read whole every time
  TransferResult r = DownloadToFile(url, local, TransferFor(options_.settings), nullptr);
  if (!r.Ok()) {
    ftpError_ = StrFormat("FtpCheck, FtpDownload failed for: %s", url.c_str()) + "\r\n" + r.errorText;
    log_.Write(ftpError_ + "  " + r.detail);
    log_.Write("  return false");
    std::remove(local.c_str());
    return false;
  }
  std::ifstream in(local, std::ios::binary);
  if (!in) {
    ftpError_ = StrFormat("FtpCheck, CStdioFile::Open failed for: %s", local.c_str());
    log_.Write(ftpError_);
    log_.Write("  return false");
    return false;
  }
  std::string line;
  // Only the first line is read; an empty file stops at end-of-file with no error and gives an
  // empty line, which Run treats as no text.
  if (!std::getline(in, line) && !in.eof()) {
    ftpError_ = StrFormat("FtpCheck, CStdioFile::ReadString failed for: %s", local.c_str());
    log_.Write(ftpError_);
    log_.Write("  return false");
    return false;
  }
  in.close();
  std::remove(local.c_str());
  // A CRLF line loses its CR.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *text = line;
  // Logged through PrintableText and only up to the "#".
  log_.Write("  sText=[" + PrintableText(VersionFileLine(line)) + "]");
  log_.Write("  return true");
  return true;
}

bool CUpdater::DoHttpCheck(std::string* text) {
  const std::string url = options_.settings.HttpUrl(kVersionFileName);
  log_.Write("upCheck.HttpCheck()");
  log_.Write("  sUrl=[" + url + "]");
  TransferOptions o = TransferFor(options_.settings);
  o.user.clear();  // the FTP account is not sent to the web server
  o.password.clear();
  // Caps the version file at 64 KiB; FetchText stops a longer reply.
  o.maxBytes = 64 * 1024;
  TransferResult r = FetchText(url, o, text);
  if (!r.Ok()) {
    // r.code is the libcurl result code.
    httpError_ = StrFormat("HttpCheck, CInternetException %d", r.code) + " " + r.detail;
    log_.Write("CInternetException!!");
    log_.Write(httpError_);
    log_.Write("  return false");
    text->clear();
    return false;
  }
  // A 404 counts as success carrying the not-found text, which Run reports as "was not found"; any
  // other status from 400 up fails the route.
  if (r.httpStatus == 404) {
    *text = "The page cannot be found";  // what the web server answers for a missing file
  } else if (r.httpStatus >= 400) {
    httpError_ = StrFormat("HttpCheck, HTTP status %ld", r.httpStatus);
    log_.Write(httpError_);
    log_.Write("  return false");
    text->clear();
    return false;
  }
  log_.Write(StrFormat("  Read %zu bytes", text->size()));
  log_.Write("  return true");
  return true;
}

std::string CUpdater::FindLocalVersion() {
  // The program beside the current folder first, then beside the updater.
  for (const std::string& folder : {options_.currentFolder, options_.programFolder}) {
    // An empty folder setting is skipped.
    if (folder.empty()) continue;
    const std::string file = folder + kExeName;
    if (!Exists(file)) continue;
    std::string version = ReadProgramFileVersion(file);
    log_.Write("  Local program=[" + file + "]");
    // The first program file that exists ends the search, even if it holds no record; then "" is
    // the local version.
    return version;
  }
  log_.Write(StrFormat("  %s not found", kExeName));
  return {};
}

int CUpdater::DoAsk() {
  // Version and date are already escaped by ParseUpdateConfig.
  std::string question = std::string("An update is available!  ") + kAppName + " " + config_.version +
                         " was Released on " + config_.date + "                 \r\n\r\nWould you like to Update now?";
  if (usedHttp_)
    question += "\r\n\r\nNOTE: The Auto Update Server is currently unavailable.  Please download and run this patch.";
  log_.Write("Update Available: " + config_.version + " (" + config_.date + ")");
  int answer = platform::IDYES;
  // --yes answers Yes without any box, even in a silent run.
  if (options_.yes) {
    log_.Write("  Yes given on the command line");
  } else if (!options_.canAsk && !usedHttp_) {
    // Nobody to ask, and Yes would download and run an installer.
    std::fputs(("\n=== Update Available ===\n" + question + "\n").c_str(), stderr);
    // The question goes to stderr so it is not lost, and the answer is No.
    answer = platform::IDNO;
    log_.Write(std::string("  No terminal to ask: answered No. To install it, run \"") + kUpdaterExeName +
               "\" on a terminal, or \"" + kUpdaterExeName + " --yes\"");
  } else {
    // Reached when a person can answer, or when only HTTP answered, where Yes just opens the
    // browser; No is the default button when nobody may be there to answer.
    answer = platform::ShowMessageBox("Update Available", "", question,
                                      platform::MB_YESNO | platform::MB_ICONQUESTION |
                                          (options_.canAsk ? 0u : platform::MB_DEFBUTTON2));
  }
  // Any answer other than Yes counts as declined, and the run still succeeds.
  if (answer != platform::IDYES) {
    log_.Write("  User answered No");
    return kUpdaterOk;
  }
  log_.Write("  User answered Yes");
  // Over HTTP the installer is only opened in the browser, never run here.
  if (usedHttp_) return OpenInBrowser(options_.settings.HttpUrl(config_.installer));
  return DownloadAndRun();
}

int CUpdater::OpenInBrowser(const std::string& url) {
  log_.Write("ShellExecute xdg-open [" + url + "]");
  int err = platform::StartProcess("xdg-open", {url}) ? 0 : errno;
  if (err != 0) return DoFail(StrFormat("Cannot start xdg-open to open %s, Error:%d", url.c_str(), err), platform::MB_ICONERROR);
  return kUpdaterOk;
}

// The installer is not run: the user is told why and may fetch it with the
// browser instead.
int CUpdater::Refuse(const std::string& text) {
  log_.Write(text);
  // With an HTTP server, the installer's own location there; otherwise DownloadPage, which may be
  // "".
  const std::string page = options_.settings.HasHttp() ? options_.settings.HttpUrl(config_.installer)
                                                       : options_.settings.DownloadPage();
  // With no page, or with nobody to ask and no --yes, only a message is shown, naming the page
  // when there is one; this box appears even in a silent run.
  if (page.empty() || (!options_.canAsk && !options_.yes)) {
    std::string shown = page.empty() ? text : text + "\r\n\r\nIt can be downloaded from " + page;
    platform::ShowMessageBox(kAppName, "", shown, platform::MB_OK | platform::MB_ICONERROR);
    return kUpdaterFailed;
  }
  int answer = platform::ShowMessageBox(
      kAppName, "", text + "\r\n\r\nWould you like to download it with your browser instead?",
      platform::MB_YESNO | platform::MB_ICONWARNING);
  // The result stays kUpdaterFailed whether or not the browser is opened, since the installer was
  // not run.
  if (answer == platform::IDYES) OpenInBrowser(page);
  return kUpdaterFailed;
}

int CUpdater::DownloadAndRun() {
  std::string folder = DownloadFolder();
  if (util::Status made = platform::EnsurePrivateFolder(folder); !made.ok())
    return DoFail("Failed to open the file to download into, Error:0\r\n" + made.message(), platform::MB_ICONERROR);
  // The installer always comes by FTP; HTTP serves only the version file and the browser route.
  const std::string url = options_.settings.FtpUrl(config_.installer);
  const std::string local = folder + config_.installer;
  log_.Write("FtpDownload()");
  log_.Write("  sUrl=[" + url + "]");
  log_.Write("  sFile=[" + local + "]");
  TransferResult r;
  {
    // The braces end the progress display's life as soon as the transfer returns.
    CTransferProgress progress(config_.installer, options_.progressOnTerminal);
    // The lambda's answer goes back through OnProgress, where false cancels the transfer.
    r = DownloadToFile(url, local, TransferFor(options_.settings),
                       [&](uint64_t done, uint64_t total) { return progress.Update(done, total); });
  }
  if (r.resumed) log_.Write("  Resumed a partial download");
  if (!r.Ok()) {
    log_.Write("  " + r.detail);
    // A partial file stays for the next run to go on from; a cancelled or
    // refused one does too, as it is only ever run after its check.
    return DoFail(r.errorText, platform::MB_ICONERROR);
  }
  // r.bytes is the file's size on disk, including any part resumed from an earlier run.
  log_.Write(StrFormat("  Downloaded %llu bytes", static_cast<unsigned long long>(r.bytes)));

  // Only an installer that matches the checksum of the version file runs.
  if (config_.sha256.empty()) {
    // An installer that cannot be checked is removed before the refusal is shown.
    std::remove(local.c_str());
    return Refuse("The version file gives no checksum for " + config_.installer +
                   ", so the downloaded installer was not run.");
  }
  const std::string actual = FileSha256(local);
  log_.Write("  SHA-256=[" + actual + "]");
  // Both sides are lower-case hex; any difference, or "" from an unreadable file, refuses the
  // installer.
  if (actual != config_.sha256) {
    std::remove(local.c_str());
    return Refuse("The downloaded installer " + config_.installer +
                   " does not match the checksum of the version file and was not run.");
  }
  int rc = RunInstaller(local);
  // The installer is removed once it ends, whatever its result.
  std::remove(local.c_str());
  return rc;
}

int CUpdater::RunInstaller(const std::string& file) {
  // Read, write and execute for the owner only, as the file is started directly as argv[0].
  chmod(file.c_str(), 0700);
  std::vector<std::string> argv{file};
  // An automatic check installs without the installer's questions.
  if (options_.silent) argv.push_back("/S");
  log_.Write("Running [" + file + (options_.silent ? " /S" : "") + "]");
  int exitCode = -1, signal = 0;
  // A non-zero return is treated as an errno value (it goes to strerror below); exit code and
  // signal describe a run that did start.
  int err = platform::RunAndWait(argv, &exitCode, &signal);
  bool ok = false;
  std::string status;
  // A start failure is tested first, then a signal, and only then the exit code; -1 remains when
  // the program never ran.
  if (err != 0) {
    status = StrFormat("Error running executable\r\n  m_sError  =%s", std::strerror(err));
  } else if (signal != 0) {
    status = StrFormat("Ended by signal %d", signal);
  } else if (exitCode == 0) {
    ok = true;
  } else if (exitCode == 1) {
    status = "Installation aborted by user";
  } else if (exitCode == 2) {
    status = "Installation aborted by script";
  } else {
    status = StrFormat("Unknown Exit code=%d", exitCode);
  }
  log_.Write(StrFormat("CProcess details:\r\n  bOk       =%d\r\n  dwExitCode=%d\r\n  sStatus   =%s", ok ? 1 : 0,
                       exitCode, status.c_str()));
  if (ok) {
    log_.Write("Patch Execution was Successful!");
    return kUpdaterOk;
  }
  // Exit code 1 (aborted by the user) counts as a decline, not a failure.
  if (err == 0 && signal == 0 && exitCode == 1) {
    log_.Write("Patch Execution Canceled by User");
    return kUpdaterOk;
  }
  log_.Write("Patch Execution Encountered an Issue!");
  // The failure names the web page, else the HTTP folder, else a general phrase.
  std::string page = options_.settings.DownloadPage();
  return DoFail("Error applying Auto Update.  Please download this from " + (page.empty() ? std::string("the maker's web site") : page),
               platform::MB_ICONERROR);
}

void CUpdater::ShowLog() {
  // Never in a silent run, even with --show-log.
  if (!options_.showLog || options_.silent) return;
  platform::ShowMessageBox("Show Update Log", "",
                           "Because --show-log was given while checking for update, Update.log will now display",
                           platform::MB_OK | platform::MB_ICONINFORMATION);
  std::ifstream in(log_.Path(), std::ios::binary);
  // The log file is copied to stdout as it stands.
  std::cout << std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::cout.flush();
}
