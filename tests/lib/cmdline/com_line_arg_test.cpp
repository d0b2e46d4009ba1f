// The command line as pieces: values kept whole, "--name value" options taken
// out before anything else looks at the arguments.
#include "cmdline/ComLineArg.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kValueOptions = {"text", "Db"};

TEST(ComLineArg, PiecesAreTheArgumentsWithValueOptionsTakenOut) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> pieces;
    std::map<std::string, std::string> options;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{"/Reindex"}, {"/Reindex"}, {}},
      // A folder is a value, whole, even though it begins with "/".
      {{"/Search", "/home/me/My Documents/"}, {"/Search", "/home/me/My Documents/"}, {}},
      {{"--text", "budget report", "/Search", "/home/me/"},
       {"/Search", "/home/me/"},
       {{"text", "budget report"}}},
      // Names of value options ignore case; the value may look like an option.
      {{"/SearchFile", "--TEXT", "--Reindex", "/a/b.txt"},
       {"/SearchFile", "/a/b.txt"},
       {{"text", "--Reindex"}}},
      // The last of a repeated option counts.
      {{"--db", "one", "--db", "two"}, {}, {{"db", "two"}}},
      // An option that is not a value option stays a piece; so does a value
      // option with nothing after it.
      {{"--Reindex", "/tmp/x", "--text"}, {"--Reindex", "/tmp/x", "--text"}, {}},
      // A single dash is not the value-option form.
      {{"-text", "word"}, {"-text", "word"}, {}},
  };
  for (const Case& c : cases) {
    MComLineArg cmd(c.args, kValueOptions);
    SCOPED_TRACE(cmd.GetOrigComLine());
    ASSERT_EQ(cmd.Count(), static_cast<int>(c.pieces.size()));
    for (int i = 0; i < cmd.Count(); ++i) {
      std::string piece;
      EXPECT_TRUE(cmd.Get(i, piece));
      EXPECT_EQ(piece, c.pieces[i]);
    }
    EXPECT_EQ(cmd.ValueOptions(), c.options);
  }
}

TEST(ComLineArg, OrigComLineJoinsEveryArgumentAsGiven) {
  const char* argv[] = {"/usr/bin/Lookwise56", "--text", "a b", "/Search", "/home/me/"};
  MComLineArg cmd(5, argv, kValueOptions);
  EXPECT_EQ(cmd.GetOrigComLine(), "--text a b /Search /home/me/");
  std::string text;
  EXPECT_TRUE(cmd.GetValueOption("Text", text));
  EXPECT_EQ(text, "a b");
  EXPECT_FALSE(cmd.GetValueOption("db", text));
}

TEST(ComLineArg, GetOutsideThePiecesEmptiesTheOutTextAndFails) {
  MComLineArg cmd(std::vector<std::string>{"/Reindex"});
  std::string out = "left over";
  EXPECT_FALSE(cmd.Get(1, out));
  EXPECT_EQ(out, "");
  out = "left over";
  EXPECT_FALSE(cmd.Get(-1, out));
  EXPECT_EQ(out, "");
  MComLineArg none(std::vector<std::string>{});
  EXPECT_EQ(none.Count(), 0);
  EXPECT_FALSE(none.Get(0, out));
  EXPECT_EQ(none.GetOrigComLine(), "");
}

TEST(ComLineArg, OptionNamesTakeOneOfThreePrefixesAndIgnoreCase) {
  struct Case {
    const char* piece;
    const char* name;
    bool is;
  };
  const Case cases[] = {
      {"/Reindex", "Reindex", true},   {"-reindex", "Reindex", true},
      {"--REINDEX", "Reindex", true},  {"Reindex", "Reindex", false},
      {"/ReindexFast", "Reindex", false}, {"/?", "?", true},
      {"//Reindex", "Reindex", false}, {"---Reindex", "Reindex", false},
      {"/", "", false},                {"--", "", false},
      {"/home/me", "home/me", true},   // the caller decides which names exist
  };
  for (const Case& c : cases)
    EXPECT_EQ(MComLineArg::IsOption(c.piece, c.name), c.is) << c.piece << " vs " << c.name;
  EXPECT_EQ(MComLineArg::StripOptionPrefix("--x"), "x");
  EXPECT_EQ(MComLineArg::StripOptionPrefix("/home/me/"), "home/me/");
  EXPECT_EQ(MComLineArg::StripOptionPrefix("plain"), "plain");
}

}  // namespace
