// Folder verbs and the autostart entry: which verbs are made, what their
// files say and run, the failures that stop the sequence, and the autostart
// entry following auto-indexing.
#include "startup/ShellIntegration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "db/SysSettings.h"
#include "platform/Messages.h"
#include "startup/ShellIntegrationFiles.h"
#include "ShellTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The five verbs in the order `ShellVerbs()` must list them, as checked at the end of
// `EachVerbRunsTheProgramOnTheChosenFolder`.
const std::vector<std::string> kAllVerbs = {"Search", "Reindex", "ReindexFast", "FindDups", "FindTypes"};

// Builds settings with only the given switch IDs set; any other ID keeps whatever a fresh
// `CDbSysSettings` holds.
CDbSysSettings Switches(const std::map<int, int>& values) {
  CDbSysSettings s;
  for (const auto& [id, value] : values) s.Set(id, value);
  return s;
}

// Every switch ID these tests use, all set to 1.
const std::map<int, int> kAllOn = {{9, 1}, {4, 1}, {11, 1}, {6, 1}, {10, 1}};

class ShellIntegrationTest : public shelltest::ShellTestBase {
 protected:
  // A new `CShellIntegration` on each call, logging into the fixture's `log_` and pointing at its
  // `program_`.
  CShellIntegration Shell() { return CShellIntegration(&log_, program_); }

  // The verbs whose two files are there; a verb with only one of them is
  // reported as "<verb>?".
  std::set<std::string> VerbsPresent() {
    std::set<std::string> out;
    for (const std::string& v : kAllVerbs) {
      bool action = shelltest::Exists(CShellIntegration::ActionFile(v));
      bool menu = shelltest::Exists(CShellIntegration::ServiceMenuFile(v));
      if (action && menu) out.insert(v);
      else if (action || menu) out.insert(v + "?");
    }
    return out;
  }
};

TEST_F(ShellIntegrationTest, VerbsFollowTheirSwitchesAndAutoIndex) {
  struct Case {
    const char* name;
    bool install;
    std::map<int, int> switches;
    bool autoIndex;
    std::set<std::string> want;
  };
  // Even with every switch on, FindTypes never appears, so a full install gives four verbs.
  // Auto-indexing on takes away Reindex and ReindexFast.
  const Case cases[] = {
      {"all wanted", true, kAllOn, false, {"Search", "Reindex", "ReindexFast", "FindDups"}},
      {"auto-indexing on removes the reindex verbs", true, kAllOn, true, {"Search", "FindDups"}},
      {"switches off", true, {{9, 0}, {4, 1}, {11, 0}, {6, 1}, {10, 0}}, false, {"Reindex", "FindDups"}},
      {"removing", false, kAllOn, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a full install of four verbs, so it shows what the second call removes
    // as well as what it adds.
    CDbSysSettings all = Switches(kAllOn);
    ASSERT_TRUE(Shell().ShellIntFunc_All(true, &all, false, false));
    ASSERT_EQ(VerbsPresent().size(), 4u);
    CDbSysSettings s = Switches(c.switches);
    EXPECT_TRUE(Shell().ShellIntFunc_All(c.install, &s, c.autoIndex, false));
    EXPECT_EQ(VerbsPresent(), c.want);
  }
  // Without the database's switches nothing is wanted.
  EXPECT_TRUE(Shell().ShellIntFunc_All(true, nullptr, false, false));
  EXPECT_TRUE(VerbsPresent().empty());
}

TEST_F(ShellIntegrationTest, EachVerbRunsTheProgramOnTheChosenFolder) {
  CDbSysSettings all = Switches(kAllOn);
  ASSERT_TRUE(Shell().ShellIntFunc_All(true, &all, false, false));
  // File managers pass the folder without a trailing "/".
  const std::string folder = home_.Path("My \"odd\" folder $x 'y' %f");
  fs::create_directories(folder);

  for (const CShellVerb& v : ShellVerbs()) {
    SCOPED_TRACE(v.verb);
    // A verb that is not available must leave no action file behind.
    if (!v.available) {
      EXPECT_FALSE(shelltest::Exists(CShellIntegration::ActionFile(v.verb)));
      continue;
    }
    const std::string action = shelltest::ReadFile(CShellIntegration::ActionFile(v.verb));
    const std::string caption = v.caption;
    for (const std::string& line : std::vector<std::string>{"[Desktop Entry]\n", "Type=Action\n", "Name=" + caption + "\n",
                                    "MimeTypes=inode/directory;\n", "SelectionCount==1\n"})
      EXPECT_NE(action.find(line), std::string::npos) << line << action;
    const std::string menu = shelltest::ReadFile(CShellIntegration::ServiceMenuFile(v.verb));
    for (const std::string& line : std::vector<std::string>{"Type=Service\n", "MimeType=inode/directory;\n", "Name=" + caption + "\n"})
      EXPECT_NE(menu.find(line), std::string::npos) << line << menu;
    struct stat st;
    ASSERT_EQ(stat(CShellIntegration::ServiceMenuFile(v.verb).c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "KDE skips service menus that are not executable";

    // `LaunchExec` gives each argument in brackets on its own line. For example, verb Search on
    // folder /tmp/x gives "[/Search]\n[/tmp/x]\n".
    const std::string want = std::string("[/") + v.verb + "]\n[" + folder + "]\n";
    EXPECT_EQ(LaunchExec(ExecValue(action), folder), want);
    EXPECT_EQ(LaunchExec(ExecValue(menu), folder), want);
  }
  // Checks the order too, since the failure cases rely on verbs being written one after another in
  // this order.
  EXPECT_EQ(ShellVerbs().size(), kAllVerbs.size());
  for (size_t i = 0; i < kAllVerbs.size(); ++i) EXPECT_EQ(ShellVerbs()[i].verb, kAllVerbs[i]);
}

TEST_F(ShellIntegrationTest, SearchVerbOpensThePromptInTheDesktopsTerminal) {
  CDbSysSettings all = Switches(kAllOn);
  const std::string folder = home_.Path("Some folder");
  fs::create_directories(folder);
  const std::string want = "[/Search]\n[" + folder + "]\n";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string terminal;  // what the verb starts first; "" for no verb
  };
  const std::string xterm = TerminalFolder() + "/xterm";
  // The cases build on each other: the second removes the system's terminal, and the third then
  // removes the xterm the second made. They must run in this order.
  const Case cases[] = {
      {"the system's terminal", [] {}, terminal_},
      {"else the first usual terminal installed",
       [&] {
         fs::remove(terminal_);
         MakeTerminal("xterm", "-e");
       },
       xterm},
      {"no terminal at all", [&] { fs::remove(xterm); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Clears the written files so each case installs from nothing.
    fs::remove_all(shellint::DataHome());
    // Only the stand-ins' folder on PATH, so a real terminal does not count.
    setenv("PATH", TerminalFolder().c_str(), 1);
    const bool added = Shell().ShellIntFunc_All(true, &all, false, false);
    // `PATH` is restored before the `ASSERT`, so a failure cannot leave it narrowed for later
    // tests.
    setenv("PATH", (TerminalFolder() + ":" + oldPath_).c_str(), 1);
    ASSERT_TRUE(added);
    // The other verbs do not depend on a terminal.
    EXPECT_TRUE(shelltest::Exists(CShellIntegration::ActionFile("Reindex")));
    if (c.terminal.empty()) {
      EXPECT_FALSE(shelltest::Exists(CShellIntegration::ActionFile("Search")));
      EXPECT_FALSE(shelltest::Exists(CShellIntegration::ServiceMenuFile("Search")));
      EXPECT_NE(Log().find("CScrying2App::_ShellIntFunc() no terminal program found to run the Search verb in"),
                std::string::npos)
          << Log();
      continue;
    }
    for (const std::string& file :
         {CShellIntegration::ActionFile("Search"), CShellIntegration::ServiceMenuFile("Search")}) {
      // Removed first, so the record read below comes from this file's launch alone.
      fs::remove(TerminalRecord());
      EXPECT_EQ(LaunchExec(ExecValue(shelltest::ReadFile(file)), folder), want) << file;
      EXPECT_EQ(shelltest::ReadFile(TerminalRecord()), c.terminal + "\n-e\n") << "the prompt runs in the terminal";
    }
  }
}

TEST_F(ShellIntegrationTest, VerbsOfRolesStillToComeAreNotOfferedAndEarlierOnesGo) {
  // As an earlier version left them.
  for (const std::string& file :
       {CShellIntegration::ActionFile("FindTypes"), CShellIntegration::ServiceMenuFile("FindTypes")}) {
    // The parent folder may not exist yet in a fresh home.
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << "[Desktop Entry]\n";
  }
  CDbSysSettings all = Switches(kAllOn);
  ASSERT_TRUE(Shell().ShellIntFunc_All(true, &all, false, false));
  EXPECT_FALSE(shelltest::Exists(CShellIntegration::ActionFile("FindTypes")));
  EXPECT_FALSE(shelltest::Exists(CShellIntegration::ServiceMenuFile("FindTypes")));
  EXPECT_TRUE(shelltest::Exists(CShellIntegration::ActionFile("FindDups")));
}

TEST_F(ShellIntegrationTest, MissingProgramIsLoggedAndCountsAsSuccess) {
  // A program path that does not exist. The call still reports success, but it writes nothing and
  // logs the path.
  const std::string missing = home_.Path("gone/Lookwise56");
  CShellIntegration shell(&log_, missing);
  EXPECT_TRUE(shell._ShellIntFunc(true, "Lookwise 5.6", "Search"));
  EXPECT_FALSE(shelltest::Exists(CShellIntegration::ActionFile("Search")));
  EXPECT_NE(Log().find("CScrying2App::_ShellIntFunc() 5, file does not exist: " + missing), std::string::npos);
}

TEST_F(ShellIntegrationTest, AFailingVerbStopsTheRest) {
  // Folder paths end in "/". For "a/b/", the parent of the parent is "a", which is created. A
  // regular file is then written at "a/b", so making the folder fails.
  auto blockWithFile = [](const std::string& folder) {
    fs::create_directories(fs::path(folder).parent_path().parent_path());
    std::string path = folder.substr(0, folder.size() - 1);
    std::ofstream(path) << "not a folder";
  };
  // A non-empty folder at the file's path makes writing or removing that file fail, and `Exists`
  // still counts it as present.
  auto blockWithFolder = [](const std::string& file) {
    fs::create_directories(file);
    std::ofstream(file + "/keep") << "x";
  };
  struct Case {
    const char* name;
    bool install;
    std::function<void()> arrange;
    std::string logged;
    std::set<std::string> want;
  };
  // The wanted sets show the sequence stops at the first failure. For example, with Reindex's
  // action path blocked, Search is complete, Reindex shows as "Reindex?" (the folder counts, but
  // no service menu was written) and the later verbs are never made.
  const Case cases[] = {
      {"actions folder cannot be made", true, [&] { blockWithFile(shellint::ActionsFolder()); },
       "CScrying2App::_ShellIntFunc() 1, ", {}},
      {"service menu folder cannot be made", true, [&] { blockWithFile(shellint::ServiceMenusFolder()); },
       "CScrying2App::_ShellIntFunc() 4, ", {"Search?"}},
      {"an action cannot be put in place", true,
       [&] { blockWithFolder(CShellIntegration::ActionFile("Reindex")); },
       "CScrying2App::_ShellIntFunc() 3, cannot CloseKey", {"Search", "Reindex?"}},
      {"a service menu cannot be put in place", true,
       [&] { blockWithFolder(CShellIntegration::ServiceMenuFile("ReindexFast")); },
       "CScrying2App::_ShellIntFunc() 7, Cannot CloseKey", {"Search", "Reindex", "ReindexFast"}},
      {"a verb that cannot be removed", false,
       [&] {
         CDbSysSettings all = Switches(kAllOn);
         ASSERT_TRUE(Shell().ShellIntFunc_All(true, &all, false, false));
         fs::remove(CShellIntegration::ActionFile("FindDups"));
         blockWithFolder(CShellIntegration::ActionFile("FindDups"));
       },
       "CScrying2App::_ShellIntFunc() 1, ", {"FindDups"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before `arrange`, so each case's blocking is the only thing on disk.
    fs::remove_all(shellint::DataHome());
    c.arrange();
    CDbSysSettings all = Switches(kAllOn);
    // `false` is how the failure is reported. The log then names the step that failed.
    EXPECT_FALSE(Shell().ShellIntFunc_All(c.install, &all, false, false));
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    EXPECT_EQ(VerbsPresent(), c.want);
  }
}

TEST_F(ShellIntegrationTest, AutoIndexOnStartsTheMonitorAndWritesTheAutostartEntry) {
  EXPECT_TRUE(Shell().UpdateAutoStart(true));
  // Turning auto-indexing on starts the program once with /AutoIndex.
  EXPECT_EQ(NextArgs(), "[/AutoIndex]\n");
  const std::string file = shellint::ConfigHome() + "autostart/Lookwise5.6-AutoIndex.desktop";
  EXPECT_EQ(CShellIntegration::AutoStartFile(), file);
  const std::string text = shelltest::ReadFile(file);
  for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Name=Lookwise5.6-AutoIndex\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  // What the desktop runs at logon.
  EXPECT_EQ(LaunchExec(ExecValue(text), ""), "[/AutoIndex]\n");
}

TEST_F(ShellIntegrationTest, AutoIndexOffRemovesTheEntryAndStopsTheMonitor) {
  ASSERT_TRUE(Shell().UpdateAutoStart(true));
  // Discards the arguments of the start above, so they do not linger for later checks.
  NextArgs();
  ASSERT_TRUE(shelltest::Exists(CShellIntegration::AutoStartFile()));

  // Listens on the bus the way the monitor does, to receive what turning auto-indexing off sends.
  platform::MessageLoop monitor(true);
  ASSERT_TRUE(monitor.ListensOnBus());
  EXPECT_TRUE(Shell().UpdateAutoStart(false));
  EXPECT_FALSE(shelltest::Exists(CShellIntegration::AutoStartFile()));
  platform::Message msg;
  ASSERT_TRUE(monitor.GetMessage(&msg, std::chrono::seconds(10)));
  EXPECT_EQ(msg.id, platform::RegisterWindowMessage("5.6LOOKWISE-REINDEX"));
  EXPECT_EQ(msg.wParam, 0);
  EXPECT_EQ(msg.lParam, 0);

  // Removing verbs updates the entry too, unless told not to.
  CDbSysSettings all = Switches(kAllOn);
  // With auto-indexing on and the last flag true, installing the verbs also writes the entry and
  // starts the program with /AutoIndex again.
  ASSERT_TRUE(Shell().ShellIntFunc_All(true, &all, true, true));
  EXPECT_EQ(NextArgs(), "[/AutoIndex]\n");
  EXPECT_TRUE(shelltest::Exists(CShellIntegration::AutoStartFile()));
  // The last flag is false here, so removing the verbs leaves the entry where it was.
  ASSERT_TRUE(Shell().ShellIntFunc_All(false, &all, true, false));
  EXPECT_TRUE(shelltest::Exists(CShellIntegration::AutoStartFile()));
}

TEST(ShellIntegrationFiles, ExecArgumentsAreQuotedForTheDesktop) {
  struct Case {
    std::string arg, want;
  };
  // Each argument is wrapped in double quotes. Inside them, a double quote, dollar sign, backquote
  // and backslash get a backslash, and a percent sign is doubled.
  const Case cases[] = {
      {"/usr/bin/Lookwise56", "\"/usr/bin/Lookwise56\""},
      {"/a b/c", "\"/a b/c\""},
      {"/a\"b", "\"/a\\\"b\""},
      {"/a$b`c", "\"/a\\$b\\`c\""},
      {"/a\\b", "\"/a\\\\b\""},
      {"/100%", "\"/100%%\""},
  };
  for (const Case& c : cases) EXPECT_EQ(shellint::ExecArg(c.arg), c.want) << c.arg;
  // A backslash is doubled, and newline, tab and carriage return become \n, \t and \r.
  EXPECT_EQ(shellint::StringValue("a\\b\nc\td\re"), "a\\\\b\\nc\\td\\re");
}

}  // namespace
