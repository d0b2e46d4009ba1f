// The real program started as a process, with HOME, the XDG folders and
// LOOKWISE_HOME in a private temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "common/Monitor.h"
#include "common/RunProgram.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/NamedLock.h"
#include "platform/Registry.h"
#include "platform/TestSupport.h"
#include "startup/StartupCommand.h"

namespace {

using testfiles::ReadFile;

// Without a newline find gives npos, and substr(0, npos) returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

using testprog::Outcome;

class StartupProcess : public ::testing::Test {
 protected:
  // Runs Lookwise56 with `args` (each single-quoted), no terminal on stdin.
  Outcome Start(const std::vector<std::string>& args) { return testprog::RunLookwise(args, home_.Root()); }
  // Logs are numbered per start from 1, in the data folder as this process resolves it.
  std::string LogFile(int number) {
    return platform::DataFolder() + "Logs/" + std::to_string(number) + "_Log.txt";
  }
  uint32_t Setting(const char* name) {
    platform::RegistryStore store(platform::RegistryFolder() + "registry");
    // 12345 stays when the setting was never written, so an expected 1 fails plainly.
    uint32_t value = 12345;
    store.GetDword("SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings", name, &value);
    return value;
  }

  // Each test gets its own temporary home, so its log numbering and settings start empty.
  testsupport::TempHome home_;
};

TEST_F(StartupProcess, QuestionMarkListsTheOptionsAndSucceeds) {
  // A help request goes to stderr with exit code 0 and no invalid-arguments text.
  Outcome run = Start({"/?"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find(BuildHelpText("/?", true)), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("You have specified invalid"), std::string::npos);
}

TEST_F(StartupProcess, UnknownOptionShowsTheHelpAsAnErrorAndRunsNothing) {
  // An unknown option gives exit code 2, and the help is shown as an error.
  Outcome run = Start({"/Bogus"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find(BuildHelpText("/Bogus", false)), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Invalid Command Line Arguments"), std::string::npos);
  EXPECT_NE(run.err.find("Lookwise"), std::string::npos);
  // Nothing past the command line ran: no log was started.
  EXPECT_FALSE(std::ifstream(LogFile(1)).good());
}

TEST_F(StartupProcess, EachStartWritesTheNextLogOpeningWithTheBanner) {
  // Two starts in one home write logs 1 and 2, each opening with the version banner; no third log
  // appears.
  ASSERT_EQ(Start({"/EnableAutoUpdate"}).exitCode, 0);
  ASSERT_EQ(Start({"/EnableAutoUpdate"}).exitCode, 0);
  for (int n : {1, 2}) {
    std::string text = ReadFile(LogFile(n));
    ASSERT_FALSE(text.empty()) << LogFile(n);
    EXPECT_NE(FirstLine(text).find(" *********** App Startup 5.6.1.0 *********** "), std::string::npos) << text;
  }
  EXPECT_FALSE(std::ifstream(LogFile(3)).good());
  EXPECT_EQ(Setting("AutoUpdate"), 1u);
}

TEST_F(StartupProcess, EnableAutoIndexSwitchesItOn) {
  // The option is also accepted in lower case with a dash.
  Outcome run = Start({"-enableautoindex"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Setting("AutoIndex"), 1u);
  // Auto indexing starts the monitor, which would otherwise outlive the test.
  EXPECT_TRUE(testmonitor::StopMonitor());  // the monitor it started
}

TEST_F(StartupProcess, TestErrReportWritesALogLineAndSucceeds) {
  Outcome run = Start({"/TestErrReport"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(ReadFile(LogFile(1)).find("CScrying2App::TestErrReport()"), std::string::npos);
}

TEST_F(StartupProcess, ExitNowWithNothingRunningReturns) {
  Outcome run = Start({"/ExitNow"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(StartupProcess, ExitNowAsksListeningInstancesToExit) {
  // A loop made with true listens on the bus, where /ExitNow broadcasts its exit message.
  platform::MessageLoop bus(true);
  ASSERT_TRUE(bus.ListensOnBus());
  ASSERT_EQ(Start({"/ExitNow"}).exitCode, 0);
  platform::Message msg;
  ASSERT_TRUE(bus.GetMessage(&msg, std::chrono::seconds(30)));
  EXPECT_EQ(msg.id, platform::RegisterWindowMessage("5.6LOOKWISE-EXIT-NOW"));
}

TEST_F(StartupProcess, DefaultOneInstanceBringsTheRunningInstanceForward) {
  // Holding the application lock makes the started program a second instance.
  auto first = platform::NamedLock::TryTake("AppExe__Lookwise 5.6");
  ASSERT_TRUE(first);
  platform::MessageLoop bus(true);
  ASSERT_TRUE(bus.ListensOnBus());

  Outcome run = Start({"/DefaultOneInstance"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  platform::Message msg;
  ASSERT_TRUE(bus.GetMessage(&msg, std::chrono::seconds(30)));
  EXPECT_EQ(msg.id, platform::RegisterWindowMessage("5.6LOOKWISE-SHOW-SEARCHDLG"));
  // The show request carries no arguments: both values are 0.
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
  // With no instance holding the lock, nothing is posted on the bus, so PumpOne finds no message.
  EXPECT_FALSE(bus.PumpOne([&](const platform::Message& m) { msg = m; }));
}

TEST_F(StartupProcess, WhileAnInstallRunsOnlyTheSideRolesStart) {
  // While the install lock is held, searching and a second install exit with 1 and their messages.
  // Switching on auto update still succeeds.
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
    // With the indexing lock held elsewhere, /AutoIndex exits 0 with nothing on stderr. The block
    // releases the lock before the home goes.
    auto indexing = platform::NamedLock::TryTake("AppExe__Lookwise 5.6-Indexing");
    ASSERT_TRUE(indexing);
    Outcome run = Start({"/AutoIndex"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(StartupProcess, RolesStillToComeSayTheyAreNotAvailable) {
  // A role that is not built yet exits with 1 and says so on stderr.
  Outcome run = Start({"/FindDups", "/home/me/"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Lookwise56: the FindDups role is not available yet"), std::string::npos) << run.err;
}

}  // namespace
