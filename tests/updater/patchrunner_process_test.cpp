// The Patchrunner program as a process: its version, its settings commands,
// one instance at a time, and a run without a terminal, which never
// installs unless told to beforehand.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "UpdateServers.h"
#include "UpdateVersion.h"
#include "Updater.h"
#include "common/RunProgram.h"
#include "common/TempDir.h"
#include "platform/NamedLock.h"

namespace {

using testfiles::ReadFile;

// Fixture that runs the built Patchrunner binary as a child process, with its config, data and
// runtime folders redirected into a fresh temporary directory for each test.
class PatchrunnerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"config", "data", "runtime", "ftp", "scratch"})
      std::filesystem::create_directories(dir_.Path(d));
    // The settings store follows this variable: the settings test finds it at
    // config/Quenwick/registry.
    setenv("XDG_CONFIG_HOME", dir_.Path("config").c_str(), 1);
    // The data folder is given with a trailing slash; the program's update log then appears under
    // data/Logs/Update.log, which Log() reads.
    setenv("LOOKWISE_HOME", (dir_.Path("data") + "/").c_str(), 1);
    // Points the runtime folder at a directory owned by this test, so nothing kept there carries
    // over from another test.
    setenv("XDG_RUNTIME_DIR", dir_.Path("runtime").c_str(), 1);
  }
  // Only LOOKWISE_HOME is removed; the XDG variables stay set until the next SetUp overwrites
  // them.
  void TearDown() override { unsetenv("LOOKWISE_HOME"); }

  // Builds one shell command: the binary and each argument shell-quoted, stdout and stderr sent to
  // files in scratch, and stdin read from a file that holds `input`. With the default empty input
  // the child reads end-of-file at once, which is how a run without a terminal is made.
  testprog::Outcome Patchrunner(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string scratch = dir_.Path("scratch") + "/";
    std::string command = testprog::ShellQuote(PATCHRUNNER_BIN);
    for (const std::string& a : args) command += " " + testprog::ShellQuote(a);
    command += " >" + scratch + "out.txt 2>" + scratch + "err.txt <" + testprog::ShellQuote(dir_.Write("stdin.txt", input));
    int status = std::system(command.c_str());
    testprog::Outcome o;
    // A child killed by a signal has no exit status, so -1 stands for it and can never match an
    // expected code.
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadFile(scratch + "out.txt");
    o.err = ReadFile(scratch + "err.txt");
    return o;
  }
  std::string Log() { return ReadFile(dir_.Path("data/Logs/Update.log")); }

  testfiles::TempDir dir_;
};

// The version printed by both programs and the version record read straight from the main
// program's file must agree.
TEST_F(PatchrunnerProcess, BothProgramsTellTheOneVersion) {
  EXPECT_EQ(Patchrunner({"--version"}).out, "Patchrunner 5.6.1.0\n");
  testprog::Outcome main = testprog::RunLookwise({"--version"}, dir_.Path("scratch") + "/");
  EXPECT_EQ(main.out, "Lookwise56 5.6.1.0\n");
  EXPECT_EQ(ReadProgramFileVersion(LOOKWISE_BIN), "5.6.1.0");
}

// A valid host and port are stored. A port above 65535, a file URL, a URL carrying credentials and
// a password given with --set are refused. The password is accepted only from stdin through
// --set-password.
TEST_F(PatchrunnerProcess, SettingsAreStoredAndThePasswordNeverShown) {
  EXPECT_EQ(Patchrunner({"--set", "UpdateFtpHost=127.0.0.1"}).exitCode, 0);
  EXPECT_EQ(Patchrunner({"--set", "UpdateFtpPort=1"}).exitCode, 0);
  EXPECT_EQ(Patchrunner({"--set", "UpdateFtpPort=70000"}).exitCode, kUpdaterInvalidArgs);
  EXPECT_EQ(Patchrunner({"--set", "UpdateHttpServer=file:///etc/"}).exitCode, kUpdaterInvalidArgs);
  EXPECT_EQ(Patchrunner({"--set", "UpdateHttpServer=http://user:pw@host/"}).exitCode, kUpdaterInvalidArgs);
  // The password never goes on a command line.
  EXPECT_EQ(Patchrunner({"--set", "UpdateFtpPassword=visible"}).exitCode, kUpdaterInvalidArgs);
  EXPECT_EQ(Patchrunner({"--set-password"}, "Hidden-Pw9\n").exitCode, 0);

  const std::string store = dir_.Path("config/Quenwick/registry");
  struct stat st;
  ASSERT_EQ(stat(store.c_str(), &st), 0);
  // Only the permission bits are compared: read and write for the owner, nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the store is its owner's alone";
  EXPECT_NE(ReadFile(store).find("Hidden-Pw9"), std::string::npos);

  // Nothing listens on port 1, so the check fails. The logged URL shows how it is built from host,
  // port and version file name.
  testprog::Outcome run = Patchrunner({"--show-log"});
  EXPECT_EQ(run.exitCode, kUpdaterFailed);  // nothing listens on port 1
  EXPECT_NE(Log().find("  sUrl=[ftp://127.0.0.1:1/Lastest_Version_Lookwise_v56.txt]"), std::string::npos);
  EXPECT_NE(run.out.find("upCheck.FtpCheck()"), std::string::npos) << "--show-log prints the log";
  // The password is searched for in the log, stdout and stderr joined, so it must be absent from
  // all three.
  EXPECT_EQ((Log() + run.out + run.err).find("Hidden-Pw9"), std::string::npos);
}

// The lock is held by the test process itself, so the child sees another instance. It exits 0 with
// a message and never creates the log, which means the lock is checked before the log is opened.
TEST_F(PatchrunnerProcess, OneInstanceAtATime) {
  auto held = platform::NamedLock::TryTake("AppExe__Patchrunner 5.6");
  ASSERT_TRUE(held);
  testprog::Outcome second = Patchrunner({"/Silent"});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_NE(second.err.find("another update check is running"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("data/Logs/Update.log")));
}

// stdin comes from a file, so there is no terminal to ask. A silent run notes the update and
// answers No, and only --yes makes it install.
TEST_F(PatchrunnerProcess, WithoutTerminalItInstallsOnlyWhenToldTo) {
  const std::string ran = dir_.Path("ran.txt");
  // The installer is a shell script that writes the arguments it got into ran.txt, so the test can
  // see whether it ran and with what.
  const std::string installer = "#!/bin/sh\necho \"ran:$*\" > " + ran + "\nexit 0\n";
  dir_.Write("ftp/setup.sh", installer);
  // Version file line form: version*date*installer*sha256 followed by "#".
  dir_.Write(std::string("ftp/") + kVersionFileName,
             "Release=5.6.2.0*Dec 1 2026*setup.sh*" + FileSha256(dir_.Path("ftp/setup.sh")) + "#\n");
  // FTP server on loopback serving the ftp folder to the account acct/pw; its port is stored
  // through the settings commands that follow.
  updatetest::TestServer ftp({"ftp", dir_.Path("ftp"), "acct", "pw"}, dir_.Path("ftp.log"));
  Patchrunner({"--set", "UpdateFtpHost=127.0.0.1"});
  Patchrunner({"--set", "UpdateFtpPort=" + std::to_string(ftp.Port())});
  Patchrunner({"--set", "UpdateFtpUser=acct"});
  Patchrunner({"--set-password"}, "pw\n");

  // The installed Lookwise56 beside Patchrunner is 5.6.1.0: 5.6.2.0 is newer.
  testprog::Outcome asked = Patchrunner({"/Silent"});
  EXPECT_EQ(asked.exitCode, 0);
  EXPECT_NE(asked.err.find("An update is available!  Lookwise 5.6.2.0 was Released on Dec 1 2026"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(ran));
  EXPECT_NE(Log().find("No terminal to ask: answered No. To install it, run \"Patchrunner\" on a terminal, or "
                       "\"Patchrunner --yes\""),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("  Local version =[5.6.1.0]"), std::string::npos);

  // With --yes the silent run installs, and the installer gets "/S".
  testprog::Outcome told = Patchrunner({"/Silent", "--yes"});
  EXPECT_EQ(told.exitCode, 0) << told.err;
  EXPECT_EQ(ReadFile(ran), "ran:/S\n");
  EXPECT_NE(Log().find("Patch Execution was Successful!"), std::string::npos);
  // Each run appends its own header.
  const std::string header = std::string(26, ' ') + "Patchrunner  5.6.1.0";
  size_t runs = 0;
  // Counts the header's occurrences, searching again from one past each hit; two runs appended
  // give two.
  for (size_t at = Log().find(header); at != std::string::npos; at = Log().find(header, at + 1)) ++runs;
  EXPECT_EQ(runs, 2u);
}

// PtyRun starts Patchrunner with no arguments on a pseudo-terminal, so the question is asked there
// and typed "y" answers it.
TEST_F(PatchrunnerProcess, OnATerminalItAsksThereAndShowsTheDownload) {
  const std::string ran = dir_.Path("ran.txt");
  // About 100 KB of padding makes the size show in KB: 100000 '#' bytes plus the script is about
  // 97.7 KB, above the 1024-byte threshold.
  dir_.Write("ftp/setup.sh", "#!/bin/sh\necho \"ran:$*\" > " + ran + "\nexit 0\n" + std::string(100000, '#') + "\n");
  dir_.Write(std::string("ftp/") + kVersionFileName,
             "Release=5.6.2.0*Dec 1 2026*setup.sh*" + FileSha256(dir_.Path("ftp/setup.sh")) + "#\n");
  updatetest::TestServer ftp({"ftp", dir_.Path("ftp"), "acct", "pw"}, dir_.Path("ftp.log"));
  Patchrunner({"--set", "UpdateFtpHost=127.0.0.1"});
  Patchrunner({"--set", "UpdateFtpPort=" + std::to_string(ftp.Port())});
  Patchrunner({"--set", "UpdateFtpUser=acct"});
  Patchrunner({"--set-password"}, "pw\n");

  updatetest::PtyRun run({});
  ASSERT_TRUE(run.WaitFor("Would you like to Update now?")) << run.Output();
  ASSERT_TRUE(run.WaitFor("[y]es / [n]o")) << run.Output();
  run.Type("y\n");
  EXPECT_EQ(run.WaitExit(), 0) << run.Output();
  // A manual check runs the installer without "/S"; the download showed
  // its size on the terminal.
  EXPECT_EQ(ReadFile(ran), "ran:\n");
  EXPECT_NE(run.Output().find("Downloading setup.sh: "), std::string::npos) << run.Output();
  // " KB of " appears only when the total size is known to the progress line.
  EXPECT_NE(run.Output().find(" KB of "), std::string::npos) << run.Output();
  EXPECT_NE(Log().find("  User answered Yes"), std::string::npos);
}

}  // namespace
