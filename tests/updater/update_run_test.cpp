// The updater's run against servers on loopback: the version file by FTP
// (active mode, with an account) and by HTTP when FTP fails, the question,
// the installer's download (resumed after a break), its checksum, its run
// and exit codes, and the failure texts. Boxes are recorded and answered.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "UpdateServers.h"
#include "Updater.h"
#include "common/TempDir.h"
#include "log/UpdateLog.h"
#include "platform/MessageBox.h"

namespace {

using platform::IDNO;
using platform::IDYES;
using testfiles::ReadFile;

// The account the FTP server is started with and that StartFtp puts into the options.
constexpr const char* kUser = "updates";
constexpr const char* kPassword = "s3cret-Pw";

// Fixture that runs CUpdater in this process against loopback servers. Message boxes are recorded
// and answered from a list, and xdg-open is replaced by a script that notes the URL it gets.
class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"ftp", "http", "data", "program", "bin"}) std::filesystem::create_directories(dir_.Path(d));
    WriteProgram("5.6.1.0");
    // xdg-open is replaced by a script that notes what it was asked to open.
    Script("bin/xdg-open", "echo \"$1\" > " + dir_.Path("browser.txt") + "\n");
    // An unset PATH is saved as empty, so TearDown still has a value to restore.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The bin folder goes first, so the recording xdg-open is found before any real one.
    setenv("PATH", (dir_.Path("bin") + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  // Writes a shell script and makes it executable, since xdg-open is run by name.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir_.Write(name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }
  void WriteProgram(const std::string& version) {
    // The version record is the "@(#)Lookwise56 " prefix, then the version, ended by a NUL byte.
    dir_.Write("program/Lookwise56", std::string("ELF...@(#)Lookwise56 ") + version + '\0' + "...");
  }
  // The installer: notes its arguments, then exits with `code`.
  std::string Installer(int code, const std::string& name = "setup.sh") {
    std::string body = "#!/bin/sh\necho \"ran:$*\" > " + dir_.Path("installer-ran.txt") + "\nexit " +
                       std::to_string(code) + "\n";
    dir_.Write("ftp/" + name, body);
    return body;
  }
  // The default is the FTP folder; HTTP tests pass the web server's media folder.
  void VersionFile(const std::string& text, const char* where = "ftp") {
    dir_.Write(std::string(where) + "/" + kVersionFileName, text);
  }
  std::string Release(const std::string& version, const std::string& installerBytes, bool withHash = true,
                      const std::string& name = "setup.sh") {
    std::string line = "Release=" + version + "*December 1, 2026*" + name;
    if (withHash) {
      // The hash is taken from the bytes passed in, not from the served file, so different bytes
      // give a checksum that does not match.
      std::string path = dir_.Write("hash-input", installerBytes);
      line += "*" + FileSha256(path);
    }
    return line + "#\r\nnotes after the mark\r\n";
  }

  // Extra arguments pass server options such as --truncate-once. The options get loopback host,
  // the server's port and the account.
  void StartFtp(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"ftp", dir_.Path("ftp"), kUser, kPassword};
    args.insert(args.end(), extra.begin(), extra.end());
    ftp_ = std::make_unique<updatetest::TestServer>(args, dir_.Path("ftp.log"));
    options_.settings.ftpHost = "127.0.0.1";
    options_.settings.ftpPort = ftp_->Port();
    options_.settings.ftpUser = kUser;
    options_.settings.ftpPassword = kPassword;
  }
  void StartHttp() {
    http_ = std::make_unique<updatetest::TestServer>(std::vector<std::string>{"http", dir_.Path("http")},
                                                     dir_.Path("http.log"));
    // The base URL ends in "/"; the tests expect the version file and installer under
    // zadova/400_0/media beneath it.
    options_.settings.httpServer = "http://127.0.0.1:" + std::to_string(http_->Port()) + "/";
    // Created here so VersionFile can write into the media folder.
    std::filesystem::create_directories(dir_.Path("http/zadova/400_0/media"));
  }

  // One run with the boxes answered by `answers`.
  int Run(std::vector<int> answers = {}) {
    options_.dataFolder = dir_.Path("data") + "/";
    options_.currentFolder = dir_.Path("program") + "/";
    options_.canAsk = true;
    platform::MessageBoxRecorder recorder(std::move(answers));
    CUpdateLog log;
    log.Open(CUpdateLog::PathIn(options_.dataFolder), "Patchrunner", "5.6.1.0");
    int rc = CUpdater(options_, log).Run();
    boxes_ = recorder.Boxes();
    return rc;
  }
  std::string Log() { return ReadFile(CUpdateLog::PathIn(dir_.Path("data") + "/")); }
  std::string Ran() { return ReadFile(dir_.Path("installer-ran.txt")); }
  std::string Browser() { return ReadFile(dir_.Path("browser.txt")); }
  void WaitForBrowser() {
    // Polls for up to 2 seconds (200 times 10 ms), since the recording script may finish after Run
    // has returned.
    for (int i = 0; i < 200 && Browser().empty(); ++i) usleep(10000);
  }

  testfiles::TempDir dir_;
  std::string oldPath_;
  UpdaterOptions options_;
  std::unique_ptr<updatetest::TestServer> ftp_, http_;
  std::vector<platform::MessageBoxRecord> boxes_;
};

// Each case gives the installer's exit code, the silent flag, the expected return code, the logged
// result, the status text and whether a failure box follows. Exit code 7 is run both loud and
// silent to show the silent run drops the failure box.
TEST_F(UpdateRun, InstallerExitCodesGiveTheirTexts) {
  struct Case {
    int code;
    bool silent;
    int rc;
    const char* logged;
    const char* status;
    bool failureBox;
  } cases[] = {
      {0, false, kUpdaterOk, "Patch Execution was Successful!", "sStatus   =\r\n", false},
      {1, false, kUpdaterOk, "Patch Execution Canceled by User", "Installation aborted by user", false},
      {2, false, kUpdaterFailed, "Patch Execution Encountered an Issue!", "Installation aborted by script", true},
      {7, false, kUpdaterFailed, "Patch Execution Encountered an Issue!", "Unknown Exit code=7", true},
      {7, true, kUpdaterFailed, "Patch Execution Encountered an Issue!", "Unknown Exit code=7", false},
  };
  // One server serves every case; the installer and version file are rewritten per case.
  StartFtp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Removes the previous case's record, so Ran() shows only this run.
    std::remove(dir_.Path("installer-ran.txt").c_str());
    VersionFile(Release("5.6.2.0", Installer(c.code)));
    options_.silent = c.silent;
    // IDYES answers the Update Available box.
    EXPECT_EQ(Run({IDYES}), c.rc);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_[0].caption, "Update Available");  // asked in a silent run too
    EXPECT_EQ(boxes_[0].text,
              "An update is available!  Lookwise 5.6.2.0 was Released on December 1, 2026                 \r\n\r\n"
              "Would you like to Update now?");
    // The installer ran, with "/S" in a silent run only.
    EXPECT_EQ(Ran(), c.silent ? "ran:/S\n" : "ran:\n");
    const std::string log = Log();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    // bOk is 1 only for exit code 0.
    EXPECT_NE(log.find(std::string("CProcess details:\r\n  bOk       =") + (c.code == 0 ? "1" : "0") +
                       "\r\n  dwExitCode=" + std::to_string(c.code) + "\r\n  sStatus   ="),
              std::string::npos);
    EXPECT_NE(log.find(c.status), std::string::npos);
    // A failure box follows only for a failing installer in a non-silent run.
    EXPECT_EQ(boxes_.size(), c.failureBox ? 2u : 1u);
    if (c.failureBox) {
      EXPECT_EQ(boxes_[1].text.rfind("Error applying Auto Update.  Please download this from", 0), 0u);
    }
    // The downloaded installer does not stay behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("data/Downloads/setup.sh")));
  }
  // The account's password never reaches the log.
  EXPECT_EQ(Log().find(kPassword), std::string::npos);
  // The download folder is the user's alone.
  struct stat st;
  ASSERT_EQ(stat(dir_.Path("data/Downloads").c_str(), &st), 0);
  // The download folder must be readable, writable and searchable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(ftp_->Log().find("logged in"), std::string::npos);
}

TEST_F(UpdateRun, VersionFilesThatOfferNoUpdate) {
  struct Case {
    std::string text;
    bool silent;
    // An empty text means no box is expected; the test checks its first character.
    const char* box;  // "" for none
  } cases[] = {
      {"Release=5.6.1.0*Dec 1*setup.sh#", false, "No Update is available at this time"},
      {"Release=5.6.1.0*Dec 1*setup.sh#", true, ""},
      {"Release=5.6.0.9*Dec 1*setup.sh#", false, "No Update is available at this time"},
      {"Version=5.7.0.0*Dec 1*setup.sh#", false, "UpdateConfig file is not valid!"},
      {"Version=5.7.0.0*Dec 1*setup.sh#", true, ""},
      {"Release=5.7.0.0*setup.sh#", true, ""},                // fewer than two "*"
      {"Release=5.7.0.0*Dec 1*setup.sh", false, "Failed to read UpdateConfig file!"},  // no "#": empty line
  };
  StartFtp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.silent ? " silent" : ""));
    VersionFile(c.text);
    options_.silent = c.silent;
    Run();
    // Silent runs with nothing to offer or a bad version file show no box.
    if (*c.box == '\0') {
      EXPECT_TRUE(boxes_.empty());
    } else {
      ASSERT_EQ(boxes_.size(), 1u);
      // rfind at position 0 tests that the box text starts with the expected words.
      EXPECT_EQ(boxes_[0].text.rfind(c.box, 0), 0u) << boxes_[0].text;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("installer-ran.txt")));
}

// "5.7.0" has three parts and does not parse as a version, so an update is offered; IDNO leaves it
// uninstalled and the run still returns kUpdaterOk.
TEST_F(UpdateRun, ThreePartReleaseIsOfferedAndNoAnswerInstallsNothing) {
  StartFtp();
  VersionFile(Release("5.7.0", Installer(0)));
  options_.silent = true;
  EXPECT_EQ(Run({IDNO}), kUpdaterOk);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Update Available");
  EXPECT_EQ(Ran(), "");
  EXPECT_NE(Log().find("User answered No"), std::string::npos);
}

// FTP fails on port 1, and the version file then comes over HTTP. The box says the server is
// unavailable, and Yes opens the browser at the installer's URL instead of downloading and running
// it.
TEST_F(UpdateRun, HttpAnswersWhenFtpCannotAndSendsTheBrowser) {
  StartHttp();
  options_.settings.ftpHost = "127.0.0.1";
  options_.settings.ftpPort = 1;  // nothing listens there
  // No checksum is given; the "x" bytes are never hashed.
  VersionFile(Release("5.6.2.0", "x", false), "http/zadova/400_0/media");
  EXPECT_EQ(Run({IDYES}), kUpdaterOk);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].text.find("\r\n\r\nNOTE: The Auto Update Server is currently unavailable.  Please download and "
                                "run this patch."),
            std::string::npos);
  WaitForBrowser();
  EXPECT_EQ(Browser(), "http://127.0.0.1:" + std::to_string(http_->Port()) + "/zadova/400_0/media/setup.sh\n");
  const std::string log = Log();
  EXPECT_NE(log.find("upCheck.FtpCheck()"), std::string::npos);
  EXPECT_NE(log.find("FtpCheck, FtpDownload failed for: ftp://127.0.0.1:1/Lastest_Version_Lookwise_v56.txt"),
            std::string::npos);
  EXPECT_NE(log.find("upCheck.HttpCheck()"), std::string::npos);
  EXPECT_EQ(Ran(), "");
}

// A missing version file and an HTML page saying it cannot be found give the same box. With both
// servers down the box names the HTTP error first, then the FTP error.
TEST_F(UpdateRun, MissingVersionFileAndNoServerAnswering) {
  StartHttp();
  options_.settings.ftpHost = "127.0.0.1";
  options_.settings.ftpPort = 1;
  // The web server has no version file.
  EXPECT_EQ(Run(), kUpdaterFailed);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "UpdateConfig file was not found!\r\n");
  // A page that says so is taken as the same.
  VersionFile("<html>The page cannot be found</html>", "http/zadova/400_0/media");
  EXPECT_EQ(Run(), kUpdaterFailed);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "UpdateConfig file was not found!\r\n");

  // Neither server answers: both errors are named.
  options_.settings.httpServer = "http://127.0.0.1:1/";
  EXPECT_EQ(Run(), kUpdaterFailed);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text.rfind("Failed to read UpdateConfig file!\r\nHttp Error> HttpCheck, CInternetException 7", 0), 0u)
      << boxes_[0].text;
  EXPECT_NE(boxes_[0].text.find("Ftp Error> FtpCheck, FtpDownload failed for: ftp://127.0.0.1:1/"), std::string::npos);
  EXPECT_NE(boxes_[0].text.find("Failed in call to InternetConnect, Error:7"), std::string::npos);
  EXPECT_NE(Log().find("CInternetException!!"), std::string::npos);
}

TEST_F(UpdateRun, ServerThatNeverAnswersTimesOut) {
  // A server that accepts the connection but never answers, so only the timeout ends the wait.
  updatetest::TestServer silent({"silent"}, dir_.Path("silent.log"));
  options_.settings.ftpHost = "127.0.0.1";
  options_.settings.ftpPort = silent.Port();
  // One second bounds the connection attempt, keeping the test short.
  options_.settings.timeoutMs = 1000;
  options_.silent = true;
  EXPECT_EQ(Run(), kUpdaterFailed);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_NE(Log().find("CFTPTransferer::CreateConnection, Failed in connect to the FTP server in a timely manner"),
            std::string::npos)
      << Log();
}

// The server cuts the first transfer after 5000 bytes. The partial file stays in Downloads, and
// the second run asks only for the rest, so the server logs the installer's size minus 5000 bytes.
TEST_F(UpdateRun, BrokenDownloadResumesOnTheNextRun) {
  std::string installer = Installer(0);
  // The padding makes the file far longer than the 5000-byte cut.
  installer += std::string(20000, '#') + "\n";  // long enough to break off in the middle
  dir_.Write("ftp/setup.sh", installer);
  VersionFile(Release("5.6.2.0", installer));
  // The server starts after the files are written, with a one-time truncation of setup.sh.
  StartFtp({"--truncate-once", "setup.sh", "5000"});
  EXPECT_EQ(Run({IDYES}), kUpdaterFailed);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text.rfind("Failed in call to InternetReadFile, Error:", 0), 0u) << boxes_[1].text;
  EXPECT_EQ(std::filesystem::file_size(dir_.Path("data/Downloads/setup.sh")), 5000u);
  EXPECT_EQ(Ran(), "");

  EXPECT_EQ(Run({IDYES}), kUpdaterOk);
  EXPECT_EQ(Ran(), "ran:\n");
  EXPECT_NE(Log().find("Resumed a partial download"), std::string::npos);
  // The second transfer sent only what was missing.
  EXPECT_NE(ftp_->Log().find("setup.sh completed=1 bytes=" + std::to_string(installer.size() - 5000)), std::string::npos)
      << ftp_->Log();
}

// The checksum comes from other bytes, so the downloaded installer fails the check. It is deleted
// unrun, and a second box offers the browser; the second Yes takes that route.
TEST_F(UpdateRun, InstallerThatDoesNotMatchItsChecksumIsNotRun) {
  StartFtp();
  StartHttp();
  Installer(0);
  VersionFile(Release("5.6.2.0", "other bytes than the installer's"));
  // Not run; the browser route is offered and taken.
  EXPECT_EQ(Run({IDYES, IDYES}), kUpdaterFailed);
  EXPECT_EQ(Ran(), "");
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_NE(boxes_[1].text.find("does not match the checksum of the version file and was not run"), std::string::npos);
  EXPECT_NE(boxes_[1].text.find("download it with your browser instead?"), std::string::npos);
  WaitForBrowser();
  EXPECT_EQ(Browser(), "http://127.0.0.1:" + std::to_string(http_->Port()) + "/zadova/400_0/media/setup.sh\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("data/Downloads/setup.sh")));

  // A version file without a checksum runs nothing either.
  VersionFile(Release("5.6.2.0", "", false));
  // Without a checksum nothing runs either; IDNO declines the browser offer in the second box.
  EXPECT_EQ(Run({IDYES, IDNO}), kUpdaterFailed);
  EXPECT_EQ(Ran(), "");
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_NE(boxes_[1].text.find("gives no checksum for setup.sh"), std::string::npos);
}

TEST_F(UpdateRun, HttpsServerWithoutATrustedCertificateIsRefused) {
  const std::string cert = dir_.Path("cert.pem"), key = dir_.Path("key.pem");
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + key +
                           " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "openssl cannot make a test certificate";
  std::filesystem::create_directories(dir_.Path("http/zadova/400_0/media"));
  VersionFile(Release("5.6.2.0", "x", false), "http/zadova/400_0/media");
  updatetest::TestServer https({"https", dir_.Path("http"), cert, key}, dir_.Path("https.log"));
  // This URL has no trailing slash, unlike the one in StartHttp.
  options_.settings.httpServer = "https://127.0.0.1:" + std::to_string(https.Port());
  EXPECT_EQ(Run(), kUpdaterFailed);
  ASSERT_EQ(boxes_.size(), 1u);
  // A self-made certificate is not among the system's: the peer is not trusted.
  EXPECT_EQ(boxes_[0].text.rfind("Failed to read UpdateConfig file!\r\nHttp Error> HttpCheck, CInternetException 60", 0), 0u)
      << boxes_[0].text;
}

// With default options no host or URL is set. A non-silent run shows the box; a silent run only
// logs the message.
TEST_F(UpdateRun, NoUpdateLocationIsSet) {
  EXPECT_EQ(Run(), kUpdaterFailed);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text.rfind("No update location is set", 0), 0u);
  options_.silent = true;
  Run();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_NE(Log().find("No update location is set"), std::string::npos);
}

}  // namespace
