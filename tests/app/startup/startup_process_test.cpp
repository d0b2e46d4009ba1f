// The real program started as a process, with HOME, the XDG folders and
// LOOKWISE_HOME in a private temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/Monitor.h"
#include "common/RunProgram.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/NamedLock.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "common/TestSupport.h"
#include "platform/RunCommand.h"
#include "startup/StartupCommand.h"

namespace {

using testfiles::ReadFile;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A box's text as the terminal shows it: CR LF line ends become line feeds.
std::string Shown(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

using testprog::Outcome;

class StartupProcess : public ::testing::Test {
 protected:
  // Runs Lookwise56 with `args` (each single-quoted), no terminal on stdin.
  Outcome Start(const std::vector<std::string>& args) { return testprog::RunLookwise(args, home_.Root()); }
  std::string LogFile(int number) {
    return platform::DataFolder() + "Logs/" + std::to_string(number) + "_Log.txt";
  }
  uint32_t Setting(const char* name) {
    platform::RegistryStore store(platform::RegistryFolder() + "registry");
    uint32_t value = 12345;
    store.GetDword("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings", name, &value);
    return value;
  }

  testsupport::TempHome home_;
};

TEST_F(StartupProcess, QuestionMarkListsTheOptionsAndSucceeds) {
  Outcome run = Start({"/?"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find(Shown(BuildHelpText("/?", true))), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("You have specified invalid"), std::string::npos);
}

TEST_F(StartupProcess, UnknownOptionShowsTheHelpAsAnErrorAndRunsNothing) {
  Outcome run = Start({"/Bogus"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(Shown(BuildHelpText("/Bogus", false))), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Invalid Command Line Arguments"), std::string::npos);
  EXPECT_NE(run.err.find("Lookwise"), std::string::npos);
  // Nothing past the command line ran: no log was started.
  EXPECT_FALSE(std::ifstream(LogFile(1)).good());
}

TEST_F(StartupProcess, OnlyAProcessThatLogsTakesTheNextLogOpeningWithTheBanner) {
  // Nothing to log: no file is made and the rotation is not moved on, so
  // scripted starts do not wipe the log of an earlier failure.
  ASSERT_EQ(Start({"/EnableAutoUpdate"}).exitCode, 0);
  ASSERT_EQ(Start({"/EnableAutoUpdate"}).exitCode, 0);
  EXPECT_FALSE(std::ifstream(LogFile(1)).good());
  EXPECT_FALSE(std::filesystem::exists(platform::DataFolder() + "Logs/10_Log.txt"));
  EXPECT_EQ(Setting("AutoUpdate"), 1u);

  ASSERT_EQ(Start({"/TestErrReport"}).exitCode, 0);
  ASSERT_EQ(Start({"/TestErrReport"}).exitCode, 0);
  for (int n : {1, 2}) {
    std::string text = ReadFile(LogFile(n));
    ASSERT_FALSE(text.empty()) << LogFile(n);
    EXPECT_NE(FirstLine(text).find(" *********** App Startup 5.6.1.0 *********** "), std::string::npos) << text;
    EXPECT_NE(text.find("CScrying2App::TestErrReport()"), std::string::npos) << text;
  }
  EXPECT_FALSE(std::ifstream(LogFile(3)).good());
}

TEST_F(StartupProcess, EnableAutoIndexSwitchesItOn) {
  Outcome run = Start({"-enableautoindex"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Setting("AutoIndex"), 1u);
  EXPECT_TRUE(testmonitor::StopMonitor());  // the monitor it started
}

TEST_F(StartupProcess, TestErrReportWritesALogLineAndSucceeds) {
  Outcome run = Start({"/TestErrReport"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(ReadFile(LogFile(1)).find("CScrying2App::TestErrReport()"), std::string::npos);
}

// A process of the test that listens on the bus like a search window: it
// signals once it listens, then, when `obey`, ends one second after the
// exit message comes; otherwise it ignores it and stays a minute.
testsupport::Child Listener(bool obey) {
  return testsupport::Child([obey](const testsupport::Child::Channel& io) {
    platform::MessageLoop bus(true);
    io.Signal();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    platform::Message msg;
    while (std::chrono::steady_clock::now() < until) {
      if (bus.GetMessage(&msg, std::chrono::milliseconds(200)) && obey &&
          msg.id == platform::RegisterWindowMessage("5.6LOOKWISE-EXIT-NOW")) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return 0;
      }
    }
    return 1;
  });
}

TEST_F(StartupProcess, ExitNowAsksListeningInstancesToExit) {
  // The listener ends (exit code 0) only on the exit message.
  testsupport::Child window = Listener(true);
  ASSERT_EQ(window.Io().Await(), '!');
  ASSERT_EQ(Start({"/ExitNow"}).exitCode, 0);
  EXPECT_EQ(window.Wait(), 0);
}

TEST_F(StartupProcess, ExitNowWaitsForTheInstancesItAskedAndNoLonger) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };

  // Nothing running: it returns at once.
  Clock::time_point start = Clock::now();
  ASSERT_EQ(Start({"/ExitNow"}).exitCode, 0);
  EXPECT_LT(seconds(start), 5.0);

  // A Lookwise56 without a window (a reindex run by a script) cannot hear
  // the message: it is not waited for.
  const std::string bin = home_.Path("cron/");
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file("/bin/sleep", bin + "Lookwise56");
  std::filesystem::permissions(bin + "Lookwise56", std::filesystem::perms::owner_all);
  int scriptPid = 0;
  ASSERT_TRUE(platform::StartProcess(bin + "Lookwise56", {"60"}, {.pid = &scriptPid}));
  start = Clock::now();
  ASSERT_EQ(Start({"/ExitNow"}).exitCode, 0);
  EXPECT_LT(seconds(start), 5.0);

  // An instance that ends when asked is waited for until it has ended.
  {
    testsupport::Child obeys = Listener(true);
    ASSERT_EQ(obeys.Io().Await(), '!');
    ASSERT_EQ(Start({"/ExitNow"}).exitCode, 0);
    EXPECT_FALSE(platform::ProcessIsRunning(obeys.Pid())) << "ExitNow returned before the instance ended";
    EXPECT_EQ(obeys.Wait(), 0);
  }

  // One that does not end holds the wait up to its time limit, no longer.
  {
    testsupport::Child ignores = Listener(false);
    ASSERT_EQ(ignores.Io().Await(), '!');
    start = Clock::now();
    ASSERT_EQ(Start({"/ExitNow"}).exitCode, 0);
    const double waited = seconds(start);
    EXPECT_GE(waited, 11.5);
    EXPECT_LT(waited, 30.0);
  }
  kill(scriptPid, SIGTERM);
}


TEST_F(StartupProcess, DefaultOneInstanceBringsTheRunningInstanceForward) {
  auto first = platform::NamedLock::TryTake("AppExe__Lookwise 5.6");
  ASSERT_TRUE(first);
  platform::MessageLoop bus(true);
  ASSERT_TRUE(bus.ListensOnBus());

  Outcome run = Start({"/DefaultOneInstance"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  platform::Message msg;
  ASSERT_TRUE(bus.GetMessage(&msg, std::chrono::seconds(30)));
  EXPECT_EQ(msg.id, platform::RegisterWindowMessage("5.6LOOKWISE-SHOW-SEARCHDLG"));
  EXPECT_EQ(msg.wParam, 0);
  EXPECT_EQ(msg.lParam, 0);
  // It started nothing else: no log.
  EXPECT_FALSE(std::ifstream(LogFile(1)).good());
}

TEST_F(StartupProcess, DefaultOneInstanceAloneGoesOnAsTheSearchWindow) {
  platform::MessageLoop bus(true);
  // The search prompt opens and ends with its input.
  Outcome run = Start({"/DefaultOneInstance"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  platform::Message msg;
  EXPECT_FALSE(bus.PumpOne([&](const platform::Message& m) { msg = m; }));
}

TEST_F(StartupProcess, WhileAnInstallRunsOnlyTheSideRolesStart) {
  auto install = platform::NamedLock::TryTake("AppExe__Lookwise 5.6__Install");
  ASSERT_TRUE(install);
  Outcome search = Start({"/Search", "/home/me/"});
  EXPECT_EQ(search.exitCode, 1);
  EXPECT_NE(search.err.find("Lookwise 5.6 is currently building your Search index.  Please wait until initial "
                            "indexing completes before running Lookwise.  (StartupArg=14)"),
            std::string::npos)
      << search.err;
  Outcome second = Start({"/Install"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("Lookwise 5.6 Error: Install CreateLock encountered.  Please report this error"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(Start({"/EnableAutoUpdate"}).exitCode, 0);
}

TEST_F(StartupProcess, AutoIndexEndsQuietlyWhenAnotherProcessIndexes) {
  {
    auto indexing = platform::NamedLock::TryTake("AppExe__Lookwise 5.6-Indexing");
    ASSERT_TRUE(indexing);
    Outcome run = Start({"/AutoIndex"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
  }
}

// What every start loads: neither the PostgreSQL client (nor Kerberos, LDAP
// and TLS under it), nor the window toolkit, nor the PDF library, nor any
// library that serves one feature (document readers, checksums, Unicode
// words, the prompt's line editor, whois); each is loaded by the code that
// needs it, when it first runs.
TEST(StartupLibraries, AStartLoadsNoServerClientNoToolkitAndNoFeatureLibrary) {
  platform::CommandResult ldd = platform::RunCommand({"ldd", LOOKWISE_BIN}, platform::CommandLimits());
  ASSERT_TRUE(ldd.ExitedCleanly()) << ldd.errorOutput;
  ASSERT_NE(ldd.output.find("liblookbase.so"), std::string::npos) << ldd.output;
  for (const char* lib : {"libpq.so", "libkrb5", "libldap", "libgnutls", "libQt6", "libpoppler", "libz.so",
                          "libzip", "libxml2", "libpst", "libicu", "libgcrypt", "libcrypto", "libedit",
                          "libidn2"})
    EXPECT_EQ(ldd.output.find(lib), std::string::npos) << lib << " in\n" << ldd.output;
}

TEST_F(StartupProcess, RolesStillToComeSayTheyAreNotAvailable) {
  Outcome run = Start({"/FileAnalyzer", "/home/me/"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Lookwise56: the FileAnalyzer role is not available yet"), std::string::npos) << run.err;
}

}  // namespace
