// The search options of the command line, read the way start-up reads
// them: "--name value" pairs taken out first, the rest classified into a
// role, then the role's options checked.
#include <gtest/gtest.h>

#include "cmdline/ComLineArg.h"
#include "startup/StartupCommand.h"
#include "ui/SearchScreenOptions.h"

namespace {

struct Parsed {
  bool ok = false;
  std::string error;
  int code = -1;
  SearchOptions options;
};

Parsed Parse(const std::vector<std::string>& argv) {
  MComLineArg args(argv, SearchValueOptionNames());
  StartupCommand cmd = ClassifyCommandLine(args);
  Parsed p;
  p.code = cmd.startupArg;
  // DefaultOneInstance in the first instance goes on as the start without
  // options, as start-up does.
  if (cmd.startupArg == kArgDefaultOneInstance) cmd.startupArg = kArgInteractive;
  util::StatusOr<SearchOptions> parsed = ParseSearchOptions(args, cmd);
  p.ok = parsed.ok();
  p.error = parsed.status().message();
  if (parsed.ok()) p.options = *parsed;
  return p;
}

TEST(SearchOptions, OneShotSearchesReadEveryOption) {
  Parsed p = Parse({"/Search", "/home/me/Documents", "--text", "budget \"annual report\"", "--ext", "pdf", "--max",
                    "250", "--format", "JSON"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.code, kArgSearch);
  EXPECT_EQ(p.options.folder, "/home/me/Documents");
  EXPECT_EQ(p.options.text, "budget \"annual report\"");
  EXPECT_EQ(p.options.ext, ".pdf");
  EXPECT_EQ(p.options.maxRows, 250);
  EXPECT_EQ(p.options.format, eOutputFormat::kJson);
  EXPECT_TRUE(p.options.OneShot());

  // Options may come first and the role second; the folder is optional.
  p = Parse({"--name", "*.txt", "/Search"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.code, kArgSearch);
  EXPECT_EQ(p.options.folder, "");
  EXPECT_EQ(p.options.name, "*.txt");
  EXPECT_TRUE(p.options.OneShot());

  // No option at all: the search text alone searches everything.
  p = Parse({"--text", "kangaroo"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.code, kArgInteractive);
  EXPECT_TRUE(p.options.OneShot());
}

TEST(SearchOptions, WhatOpensThePrompt) {
  struct Case {
    std::vector<std::string> argv;
    int code;
    std::string folder, file, text;
    bool oneShot;
  } cases[] = {
      {{}, kArgInteractive, "", "", "", false},
      {{"/Search", "/srv/data"}, kArgSearch, "/srv/data", "", "", false},
      {{"/srv/data", "/Search"}, kArgSearch, "/srv/data", "", "", false},
      {{"/Search", "/srv", "--domain", "Pictures", "--max", "600"}, kArgSearch, "/srv", "", "", false},
      {{"/About"}, kArgAbout, "", "", "", false},
      {{"/DefaultOneInstance"}, kArgDefaultOneInstance, "", "", "", false},
      {{"/SearchFile", "/srv/a.txt"}, kArgSearchFile, "", "/srv/a.txt", "", false},
      // The text after "::" searches within the file's folder at once.
      {{"/SearchFile", "/srv/a.txt::budget report"}, kArgSearchFile, "", "/srv/a.txt", "budget report", true},
      {{"/Search", "--format", "tsv"}, kArgSearch, "", "", "", true},
      // An empty text is still a search (by name, folder or group alone).
      {{"/Search", "/srv", "--text", ""}, kArgSearch, "/srv", "", "", true},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.argv);
    SCOPED_TRACE(testing::PrintToString(c.argv));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.code, c.code);
    EXPECT_EQ(p.options.folder, c.folder);
    EXPECT_EQ(p.options.file, c.file);
    EXPECT_EQ(p.options.text, c.text);
    EXPECT_EQ(p.options.OneShot(), c.oneShot);
  }
}

TEST(SearchOptions, RefusesWhatCannotBeUsed) {
  struct Case {
    std::vector<std::string> argv;
    std::string error;
  } cases[] = {
      {{"/Search", "/srv", "--text"}, "--text needs a value"},
      {{"/Search", "--format"}, "--format needs a value"},
      {{"/Search", "/srv", "extra", "--text", "x"}, "unexpected argument: extra"},
      {{"/About", "/srv"}, "unexpected argument: /srv"},
      {{"/Search", "--bogus", "--text", "x"}, "unknown option: --bogus"},
      {{"/Search", "--text", "x", "--format", "xml"}, "--format takes table, tsv or json, not \"xml\""},
      {{"/Search", "--text", "x", "--max", "0"}, "--max takes a number from 1 to 40000, not \"0\""},
      {{"/Search", "--text", "x", "--max", "40001"}, "--max takes a number from 1 to 40000, not \"40001\""},
      {{"/Search", "--text", "x", "--max", "12abc"}, "--max takes a number from 1 to 40000, not \"12abc\""},
      {{"/Search", "--name", "*.pdf", "--domain", "Pictures"},
       "--name and --domain cannot be used together: a file-type group stands in for the name"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.argv);
    EXPECT_FALSE(p.ok) << testing::PrintToString(c.argv);
    EXPECT_EQ(p.error, c.error) << testing::PrintToString(c.argv);
  }
}

}  // namespace
