// The uninstall step in this process, and the Uninstall and
// EnableAutoIndex roles of the real program.
#include "startup/Uninstall.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "common/Monitor.h"
#include "db/SysSettings.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/Trash.h"
#include "services/AppSettings.h"
#include "startup/ShellIntegration.h"
#include "ShellTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Settings key of the program; Install writes AutoIndex and DBPath here, and after Uninstall
// neither this key nor its parent path up to the program's own key may remain.
constexpr const char* kSettingsKey = "SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings";
// Log counter key, a sibling of the settings key under the maker's key; both keys are checked
// separately after Uninstall.
constexpr const char* kLogKey = "SOFTWARE\\Quenwick\\Lookwise\\Log Filename";

// Uses registry_, log_, home_ and program_ from its base and adds the settings object that App
// hands to Uninstall.
class UninstallTest : public shelltest::ShellTestBase {
 protected:
  // The program as installed: its settings and log counter in the store,
  // every verb, the autostart entry and a temporary folder with a file.
  void Install() {
    ASSERT_TRUE(registry_->SetDword(kSettingsKey, "AutoIndex", 1).ok());
    ASSERT_TRUE(registry_->SetString(kSettingsKey, "DBPath", home_.Path("lookwise/")).ok());
    ASSERT_TRUE(registry_->SetDword(kLogKey, "LogNumber", 3).ok());
    CDbSysSettings all;
    for (int id : {9, 4, 11, 6, 10}) all.Set(id, 1);
    CShellIntegration shell(&log_, program_);
    // Installs with the settings object holding the ids set to 1 above; a false return stops the
    // test before Uninstall runs.
    ASSERT_TRUE(shell.ShellIntFunc_All(true, &all, false, false));
    ASSERT_TRUE(shell.UpdateAutoStart(true));
    NextArgs();
    // A nested folder with a file in it, so the trash checks prove that the whole tree moved, not
    // just an empty folder.
    fs::create_directories(TempFolder() + "cache");
    std::ofstream(TempFolder() + "cache/page.txt") << "kept in the trash";
  }
  // Sits directly under platform::TempFolder, which is why the trashinfo check expects that folder
  // in its Path line.
  std::string TempFolder() { return platform::TempFolder() + "QuenwickTemp/"; }

  // Built fresh on each call; its pointers refer to fixture members, so they stay valid for the
  // whole test.
  AppServices App() {
    AppServices app;
    app.log = &log_;
    app.registry = registry_.get();
    app.settings = &settings_;
    app.programFile = program_;
    return app;
  }

  // Every desktop file the program made that is still there.
  std::set<std::string> EntriesLeft() {
    // Checks the action file and the service-menu file of each verb in ShellVerbs, plus the
    // autostart file, so an empty set means none of them is left.
    std::set<std::string> out;
    for (const CShellVerb& v : ShellVerbs())
      for (const std::string& f : {CShellIntegration::ActionFile(v.verb), CShellIntegration::ServiceMenuFile(v.verb)})
        if (shelltest::Exists(f)) out.insert(f);
    if (shelltest::Exists(CShellIntegration::AutoStartFile())) out.insert(CShellIntegration::AutoStartFile());
    return out;
  }

  // Only passed to Uninstall through App; the tests never inspect it.
  CAppSettings settings_;
};

TEST_F(UninstallTest, RemovesEntriesKeysAndTemporaryFolder) {
  struct Case {
    const char* name;
    std::function<void(platform::RegistryStore&)> others;  // what else the maker keeps
    bool makerKeyStays;
  };
  // With nothing else under the maker's key, the parent key goes too; a value on it, or another
  // program's key below it, keeps it.
  const Case cases[] = {
      {"nothing else", [](platform::RegistryStore&) {}, false},
      {"another value", [](platform::RegistryStore& r) { ASSERT_TRUE(r.SetString("SOFTWARE\\Quenwick", "Owner", "x").ok()); },
       true},
      {"another program's key",
       [](platform::RegistryStore& r) { ASSERT_TRUE(r.SetDword("SOFTWARE\\Quenwick\\Tallyhand", "Runs", 2).ok()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no maker's key and an empty trash, so what the previous case left,
    // such as the trashed temporary folder, cannot pass or break these checks.
    ASSERT_TRUE(registry_->DeleteKeyTree("SOFTWARE\\Quenwick").ok());
    fs::remove_all(platform::HomeTrashFolder());
    Install();
    c.others(*registry_);

    // The listener must be on the bus before Uninstall runs, or the broadcast messages would never
    // reach it.
    platform::MessageLoop others(true);
    ASSERT_TRUE(others.ListensOnBus());
    EXPECT_TRUE(Uninstall(App(), 0));

    // Other instances were asked to exit, and the monitor to stop.
    std::vector<std::pair<uint32_t, int64_t>> got;
    platform::Message msg;
    while (got.size() < 2 && others.GetMessage(&msg, std::chrono::seconds(10))) got.push_back({msg.id, msg.wParam});
    // Compared as an ordered list: the exit request must come before the reindex message, each
    // with wParam 0, and nothing else counts.
    const std::vector<std::pair<uint32_t, int64_t>> want = {
        {platform::RegisterWindowMessage("5.6LOOKWISE-EXIT-NOW"), 0},
        {platform::RegisterWindowMessage("5.6LOOKWISE-REINDEX"), 0}};
    EXPECT_EQ(got, want);

    EXPECT_TRUE(EntriesLeft().empty());
    EXPECT_FALSE(registry_->KeyExists("SOFTWARE\\Quenwick\\Lookwise5.6"));
    EXPECT_FALSE(registry_->KeyExists("SOFTWARE\\Quenwick\\Lookwise"));
    EXPECT_EQ(registry_->KeyExists("SOFTWARE\\Quenwick"), c.makerKeyStays);

    // The temporary folder can be restored from the trash.
    EXPECT_FALSE(shelltest::Exists(TempFolder()));
    // The trash keeps the moved tree under files/ and a .trashinfo record under info/ whose Path
    // line gives the original place; restoring needs both.
    const std::string trash = platform::HomeTrashFolder();
    EXPECT_EQ(shelltest::ReadFile(trash + "files/QuenwickTemp/cache/page.txt"), "kept in the trash");
    EXPECT_NE(shelltest::ReadFile(trash + "info/QuenwickTemp.trashinfo").find("Path=" + platform::TempFolder()),
              std::string::npos);
  }
}

TEST_F(UninstallTest, NothingToRemoveIsNoFailure) {
  // With nothing installed, Uninstall still succeeds and does not leave the maker's key behind.
  EXPECT_TRUE(Uninstall(App(), 0));
  EXPECT_FALSE(registry_->KeyExists("SOFTWARE\\Quenwick"));
}

// The real program, its store and folders in the test's home.
class ShellRoleProcess : public shelltest::ShellTestBase {
 protected:
  // Runs the built program through the shell with both output streams sent to out.txt and no
  // input; returns its exit code, or -1 when it did not exit normally, for example when killed by
  // a signal.
  int Start(const std::string& option) {
    const std::string command = std::string("'") + LOOKWISE_BIN + "' " + option + " >'" + home_.Path("out.txt") +
                                "' 2>&1 </dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Opened anew on each call, so it reads what the separate process left on disk.
  platform::RegistryStore Store() { return platform::RegistryStore(platform::RegistryFolder() + "registry"); }
};

TEST_F(ShellRoleProcess, EnableAutoIndexWritesTheAutostartEntryForTheProgram) {
  ASSERT_EQ(Start("/EnableAutoIndex"), 0) << shelltest::ReadFile(home_.Path("out.txt"));
  uint32_t autoIndex = 0;
  EXPECT_TRUE(Store().GetDword(kSettingsKey, "AutoIndex", &autoIndex));
  EXPECT_EQ(autoIndex, 1u);
  const std::string text = shelltest::ReadFile(CShellIntegration::AutoStartFile());
  // The autostart entry must start the quoted program path with the /AutoIndex option.
  EXPECT_EQ(ExecValue(text), "\"" + std::string(LOOKWISE_BIN) + "\" /AutoIndex") << text;
  // /EnableAutoIndex leaves a monitor running; stopping it keeps it from outliving the test.
  EXPECT_TRUE(testmonitor::StopMonitor());  // the monitor it started
}

TEST_F(ShellRoleProcess, UninstallLeavesNoKeysBehind) {
  ASSERT_EQ(Start("/EnableAutoIndex"), 0);
  ASSERT_TRUE(testmonitor::StopMonitor());  // the monitor it started, before its keys go
  ASSERT_TRUE(shelltest::Exists(CShellIntegration::AutoStartFile()));
  // Another program's key that Uninstall must not touch; the maker's key therefore survives.
  ASSERT_TRUE(Store().SetDword("SOFTWARE\\Quenwick\\Tallyhand", "Runs", 2).ok());
  // Gives Uninstall a temporary folder to move, so the trash check at the end has something to
  // find.
  fs::create_directories(platform::TempFolder() + "QuenwickTemp");

  EXPECT_EQ(Start("/Uninstall"), 0) << shelltest::ReadFile(home_.Path("out.txt"));
  platform::RegistryStore store = Store();
  // The settings the start-up wrote are not written back at the end.
  EXPECT_FALSE(store.KeyExists("SOFTWARE\\Quenwick\\Lookwise5.6"));
  EXPECT_FALSE(store.KeyExists("SOFTWARE\\Quenwick\\Lookwise"));
  EXPECT_TRUE(store.KeyExists("SOFTWARE\\Quenwick\\Tallyhand"));
  EXPECT_FALSE(shelltest::Exists(CShellIntegration::AutoStartFile()));
  EXPECT_FALSE(shelltest::Exists(platform::TempFolder() + "QuenwickTemp"));
  EXPECT_TRUE(shelltest::Exists(platform::HomeTrashFolder() + "files/QuenwickTemp"));
}

}  // namespace
