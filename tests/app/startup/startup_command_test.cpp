// Which role a command line starts, and the help text of a command line
// that names none.
#include "startup/StartupCommand.h"

#include <gtest/gtest.h>

#include "cmdline/ComLineArg.h"

namespace {

struct Expect {
  int code;
  const char* commandArg = "";
  const char* fileArg = "";
  bool exitAfterReindex = false;
};

struct ClassifyCase {
  std::vector<std::string> args;
  Expect want;
};

const char* kComputer = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

TEST(StartupCommand, ClassifiesEveryRoleInItsOrder) {
  const ClassifyCase cases[] = {
      {{"/ExitNow"}, {kArgExitNow}},
      {{"-TestErrReport"}, {kArgTestErrReport}},
      {{"--patchcomplete"}, {kArgPatchComplete}},
      {{"/EnableAutoIndex"}, {kArgEnableAutoIndex}},
      {{"/EnableAutoUpdate"}, {kArgEnableAutoUpdate}},
      {{"/Install"}, {kArgInstall}},
      {{"/RegSqlCe"}, {kArgRegSqlCe}},
      {{"/Uninstall"}, {kArgUninstall}},
      {{"/FindDups", "/home/me/"}, {kArgFindDups, "/home/me/"}},
      {{"/home/me/", "/FindDups"}, {kArgFindDups, "/home/me/"}},
      {{"/FileAnalyzer", "/srv/a b/"}, {kArgFileAnalyzer, "/srv/a b/"}},
      {{"/srv/", "/FileAnalyzer"}, {kArgFileAnalyzer, "/srv/"}},
      {{"/FindTypes"}, {kArgFindTypes}},
      {{"/srv/", "/findtypes"}, {kArgFindTypes, "/srv/"}},
      {{"/Analysis", "/srv/"}, {kArgAnalysis, "/srv/"}},
      {{"/Reindex", "/home/me/Docs/"}, {kArgReindex, "/home/me/Docs/", "", true}},
      {{"/Reindex"}, {kArgReindex, "", "", true}},
      // "1" after the option is no folder: all index paths.
      {{"/Reindex", "1"}, {kArgReindex, "", "", true}},
      {{"/home/me/", "/Reindex"}, {kArgReindex, "/home/me/", "", true}},
      {{"/ReindexFast", "/home/me/"}, {kArgReindexFast, "/home/me/", "", true}},
      {{"/ReindexFast", "1"}, {kArgReindexFast, "", "", true}},
      // A folder first and "ReindexFast" second goes on afterwards.
      {{"/home/me/", "/ReindexFast"}, {kArgReindexFast, "/home/me/", "", false}},
      // "1" is only special after the option.
      {{"1", "/Reindex"}, {kArgReindex, "1", "", true}},
      {{"/Search", "/home/me/"}, {kArgSearch, "/home/me/"}},
      {{"/home/me/", "/SEARCH"}, {kArgSearch, "/home/me/"}},
      {{}, {kArgInteractive}},
      {{"/SearchFile", "/home/me/a.txt"}, {kArgSearchFile, "", "/home/me/a.txt"}},
      {{"/home/me/a.txt", "/SearchFile"}, {kArgSearchFile, "", "/home/me/a.txt"}},
      // Text after the first "::" is the search text.
      {{"/SearchFile", "/home/me/a.txt::budget report"}, {kArgSearchFile, "budget report", "/home/me/a.txt"}},
      {{"/SearchFile", "/x/a.txt::b::c"}, {kArgSearchFile, "b::c", "/x/a.txt"}},
      {{"/WhoIs", "example.org"}, {kArgWhoIs, "example.org"}},
      {{"/AutoIndex"}, {kArgAutoIndex}},
      {{"/DefaultOneInstance"}, {kArgDefaultOneInstance}},
      {{"/Compact"}, {kArgCompact}},
      {{"/About"}, {kArgAbout}},
      {{"/Paths"}, {kArgPaths}},
      {{"/Checksum", "/home/me/a.iso"}, {kArgChecksum, "/home/me/a.iso"}},
      {{"/paths", "add", "/home/me/"}, {kArgPaths, "add"}},
      // The computer object stands for no folder, with or without a slash.
      {{"/Search", kComputer}, {kArgSearch}},
      {{"/FindDups", std::string("/") + kComputer}, {kArgFindDups}},
      // Trailing blanks do not count in an option; a value keeps them (a
      // folder's name may end in a blank). A third argument is not looked at.
      {{"/Search  ", "/home/me/ "}, {kArgSearch, "/home/me/ "}},
      {{"/data/foo ", "/Reindex "}, {kArgReindex, "/data/foo ", "", true}},
      {{"/Reindex ", "1 "}, {kArgReindex, "", "", true}},
      {{"/Search", "/a/", "/b/"}, {kArgSearch, "/a/"}},
      // The first match in the order decides.
      {{"/Install", "/Search"}, {kArgInstall}},
      {{"/Reindex", "/FindDups"}, {kArgFindDups, "/Reindex"}},
      {{"/Search", "/Reindex"}, {kArgReindex, "/Search", "", true}},
      // Options of this platform are out of the way before classification.
      {{"--text", "/Install", "/Search"}, {kArgSearch}},
  };
  for (const ClassifyCase& c : cases) {
    MComLineArg args(c.args, {"text"});
    SCOPED_TRACE("command line: " + args.GetOrigComLine());
    StartupCommand cmd = ClassifyCommandLine(args);
    EXPECT_FALSE(cmd.showHelp);
    EXPECT_EQ(cmd.startupArg, c.want.code);
    EXPECT_EQ(cmd.commandArg, c.want.commandArg);
    EXPECT_EQ(cmd.fileArg, c.want.fileArg);
    EXPECT_EQ(cmd.exitAfterReindex, c.want.exitAfterReindex);
  }
}

TEST(StartupCommand, AnythingElseShowsTheHelp) {
  const struct {
    std::vector<std::string> args;
    bool asked;
  } cases[] = {
      {{"/?"}, true},
      {{"-?", "/home/me/"}, true},
      {{"/Bogus"}, false},
      {{"Search"}, false},  // an option needs its "/" or dash
      {{"/home/me/"}, false},
      {{"/home/me/", "/Analysis"}, false},  // only as the first argument
      {{"example.org", "/WhoIs"}, false},
      {{"/home/me/", "/AutoIndex"}, false},
      {{"add", "/Paths"}, false},  // only as the first argument
      {{"/SearchFiles"}, false},
      {{kComputer}, false},
  };
  for (const auto& c : cases) {
    MComLineArg args(c.args);
    SCOPED_TRACE("command line: " + args.GetOrigComLine());
    StartupCommand cmd = ClassifyCommandLine(args);
    EXPECT_TRUE(cmd.showHelp);
    EXPECT_EQ(cmd.helpAsked, c.asked);
  }
}

const char kOptionTable[] =
    "--------------- Argument ---------------- | ------------------- Description ------------------- \n"
    "Lookwise56                                |  Normal (Interactive) execution\n"
    "Lookwise56 /Analysis                      |  Analysis tool\n"
    "Lookwise56 /AutoIndex                     |  Enable VozuDidediv (and if Start if Stopped)\n"
    "Lookwise56 /Checksum <File>               |  Checksum of a file (Optional: --algorithm, --format, --verify)\n"
    "Lookwise56 /Compact                       |  Optimize and Compact Database\n"
    "Lookwise56 /ExitNow                       |  Exit VozuDidediv and Search screens\n"
    "Lookwise56 /FileAnalyzer /<Folder>        |  File Analysis tool (Optional: /<Folder>)\n"
    "Lookwise56 /FindDups /<Folder>            |  File Duplicates tool (Optional: /<Folder>)\n"
    "Lookwise56 /FindTypes /<Folder>           |  File Types tool (Optional: /<Folder>)\n"
    "Lookwise56 /Paths <Action>                |  Index paths (Optional: add|remove <Folder>, omit|unomit <Name>, "
    "defaults)\n"
    "Lookwise56 /Reindex /<Folder>             |  Reindex (Optional: /<Folder>)\n"
    "Lookwise56 /Search /<Folder>              |  Search (Optional: /<Folder>)\n"
    "Lookwise56 /SearchFile /<File>            |  Search for specified File\n"
    "Lookwise56 /WhoIs                         |  Whois tool\n";

TEST(StartupCommand, HelpTextShowsTheCommandLineThenTheOptionTable) {
  EXPECT_EQ(BuildHelpText("/?", true), std::string("\r\n  /?\n\n\n") + kOptionTable);
  EXPECT_EQ(BuildHelpText("/Bogus /home/me/", false),
            std::string("\nYou have specified invalid command line arguments(s):\n\r\n  /Bogus /home/me/\n\n\n") +
                kOptionTable);
  // Line breaks inside an argument do not break the line; leading blanks go.
  EXPECT_EQ(BuildHelpText("   /a\nb\n", true), std::string("\r\n  /a \\b \\\n\n\n") + kOptionTable);
}

TEST(StartupCommand, HelpHeadingNeedsAnActiveWindowToNameTheOptions) {
  EXPECT_EQ(HelpHeading(true, true), "Command Line Options");
  EXPECT_EQ(HelpHeading(false, true), "Invalid Options");
  EXPECT_EQ(HelpHeading(true, false), "Invalid Command Line Arguments");
  EXPECT_EQ(HelpHeading(false, false), "Invalid Command Line Arguments");
}

}  // namespace
