// The update rule of the main program, with a clock the test sets: when it
// starts Patchrunner (weekly while automatic updates are on, always on the
// user's request), how (detached, "/Silent" for the automatic check), what
// it logs, and how it puts a pending Patchrunner in place first.
#include "startup/UpdateLaunch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/Files.h"
#include "common/TempDir.h"
#include "log/LogMgr.h"
#include "log/UpdateLog.h"
#include "platform/Registry.h"
#include "services/AppSettings.h"

namespace {

using testfiles::ReadFile;
constexpr std::time_t kDay = 24 * 60 * 60;
constexpr std::time_t kLast = 1700000000;

class UpdateLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.Path("program"));
    std::filesystem::create_directories(dir_.Path("config"));
    setenv("XDG_CONFIG_HOME", dir_.Path("config").c_str(), 1);
    store_ = std::make_unique<platform::RegistryStore>(dir_.Path("config/registry"));
    settings_.Load(*store_, kLast).IgnoreError();  // a fresh profile: the last check is "now"
    log_.UseRegistry(store_.get());
    log_.Init(dir_.Path("logs") + "/", dir_.Path("program") + "/", "LookwiseTest");
    Updater("program/Patchrunner", "old");
    ctx_ = UpdateLaunchContext{&settings_, store_.get(), &log_, dir_.Path("program") + "/",
                               CUpdateLog::PathIn(dir_.Path("data") + "/")};
  }

  // A stand-in updater: notes which copy ran, its arguments, its standard
  // input and whether it leads a session of its own.
  void Updater(const std::string& name, const std::string& which) {
    std::string path = dir_.Write(
        name, "#!/bin/sh\n{ echo \"" + which + ":$*\"; readlink /proc/$$/fd/0; "
              "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] && echo leader; pwd; } > " + Marker() + "\n");
    chmod(path.c_str(), 0755);
  }
  std::string Marker() const { return dir_.Path("ran.txt"); }
  std::string WaitForRun() {
    for (int i = 0; i < 300; ++i) {
      std::string text = ReadFile(Marker());
      if (text.find("program") != std::string::npos) return text;  // complete up to pwd
      usleep(10000);
    }
    return ReadFile(Marker());
  }
  std::string ProgramLog() {
    log_.Flush();
    return ReadFile(log_.GetLogFile());
  }

  testfiles::TempDir dir_;
  std::unique_ptr<platform::RegistryStore> store_;
  CAppSettings settings_;
  CLogMgr log_;
  UpdateLaunchContext ctx_;
};

TEST_F(UpdateLaunchTest, WeeklyRuleAndManualCheck) {
  struct Case {
    bool autoUpdate;
    bool manual;
    std::time_t since;  // time since the last check
    const char* lastCheck;  // stored text, when not the fresh one
    bool starts;
  } cases[] = {
      {true, false, 6 * kDay, nullptr, false},      // exactly 6 days: not yet
      {true, false, 6 * kDay + 1, nullptr, true},   // into the 7th day
      {true, false, 0, "never", true},              // unreadable: 999 days
      {true, false, 0, "", true},                   // empty: 999 days
      {false, false, 30 * kDay, nullptr, false},    // automatic updates off
      {false, true, kDay, nullptr, true},           // asked for: always
      {true, true, 0, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "auto " << c.autoUpdate << " manual " << c.manual << " since " << c.since
                                    << " last " << (c.lastCheck ? c.lastCheck : "(fresh)"));
    std::remove(Marker().c_str());
    settings_.WriteAutoUpdateLastCheck(*store_, kLast).IgnoreError();
    if (c.lastCheck) {
      store_->SetString(CAppSettings::kKey, "AutoUpdate_LastCheck", c.lastCheck).IgnoreError();
      settings_.Load(*store_, kLast).IgnoreError();
    }
    settings_.autoUpdate = c.autoUpdate;
    const std::time_t now = kLast + c.since;
    EXPECT_EQ(CheckForUpdate(ctx_, c.manual, now), c.starts ? eUpdateLaunch::kStarted : eUpdateLaunch::kNotDue);
    if (!c.starts) {
      usleep(50000);
      EXPECT_FALSE(std::filesystem::exists(Marker()));
      continue;
    }
    // Detached: its own session, no terminal (stdin is /dev/null), in the
    // program folder; "/Silent" only for the automatic check.
    EXPECT_EQ(WaitForRun(), std::string("old:") + (c.manual ? "" : "/Silent") + "\n/dev/null\nleader\n" +
                                dir_.Path("program") + "\n");
    // The check is recorded: the next one waits again.
    std::string stored;
    ASSERT_TRUE(store_->GetString(CAppSettings::kKey, "AutoUpdate_LastCheck", &stored));
    EXPECT_EQ(stored, CAppSettings::FormatCheckTime(now));
    EXPECT_EQ(settings_.DaysSinceLastCheck(now), 0);
  }
  const std::string log = ProgramLog();
  EXPECT_NE(log.find("AutoUpdate: Enabled (Days since last check: 7 ... Checking now!)"), std::string::npos) << log;
  EXPECT_NE(log.find("AutoUpdate: Enabled (Days since last check: 999 ... Checking now!)"), std::string::npos);
  EXPECT_NE(log.find("AutoUpdate: Disabled <Manual Check>  (Days since last check: 1 ... Checking now!)"),
            std::string::npos);
  EXPECT_EQ(log.find("Days since last check: 6 "), std::string::npos);
}

TEST_F(UpdateLaunchTest, PendingUpdaterReplacesTheOldOneFirst) {
  std::filesystem::create_directories(dir_.Path("program/PendingUpdates"));
  Updater("program/PendingUpdates/Patchrunner", "new");
  EXPECT_EQ(CheckForUpdate(ctx_, true, kLast), eUpdateLaunch::kStarted);
  EXPECT_EQ(WaitForRun().rfind("new:\n", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("program/PendingUpdates/Patchrunner")));
  const std::string log = ReadFile(ctx_.updateLogFile);
  const std::string expected = std::string(26, ' ') + "Lookwise56  5.6.1.0\r\n";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  EXPECT_NE(log.find(": Updating Patchrunner...\r\n"), std::string::npos);
  EXPECT_NE(log.find(":   Old file " + dir_.Path("program/Patchrunner") + "\r\n"), std::string::npos);
  EXPECT_NE(log.find(":   New file " + dir_.Path("program/PendingUpdates/Patchrunner") + "\r\n"), std::string::npos);
  EXPECT_NE(log.find(": Successfully Updated Patchrunner\r\n"), std::string::npos);
}

TEST_F(UpdateLaunchTest, FailedReplacementIsLogged) {
  std::filesystem::create_directories(dir_.Path("program/PendingUpdates"));
  Updater("program/PendingUpdates/Patchrunner", "new");
  // Something that cannot be replaced stands where the updater goes.
  std::filesystem::remove(dir_.Path("program/Patchrunner"));
  std::filesystem::create_directories(dir_.Path("program/Patchrunner/inside"));
  EXPECT_EQ(CheckForUpdate(ctx_, true, kLast), eUpdateLaunch::kStartFailed);
  const std::string log = ReadFile(ctx_.updateLogFile);
  EXPECT_NE(log.find(": Failed to Update Patchrunner, nErr=21\r\n"), std::string::npos) << log;  // EISDIR
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("program/PendingUpdates/Patchrunner")));
  EXPECT_NE(ProgramLog().find("CheckForUpdate() cannot start"), std::string::npos);
}

}  // namespace
