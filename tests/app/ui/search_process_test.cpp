// The search roles of the real program on an index it built itself: the
// one-shot search for scripts, the prompt through a pipe and through a
// pseudo-terminal, and the messages the prompt answers.
#include <sys/stat.h>

#include "UiFixture.h"
#include "db/AdoDb.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "util/ProgramNames.h"

namespace uitest {
namespace {

using SearchProcess = UiTest;

TEST_F(SearchProcess, TsvListsExactlyTheFilesThatHoldTheWord) {
  Outcome run = Run({"/Search", tree_, "--text", "kangaroo", "--format", "tsv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TsvNames(run.out), KangarooFiles());
  // The status line goes to standard error, so the rows stay clean.
  EXPECT_NE(run.err.find("7 Files  (Searched "), std::string::npos) << run.err;

  // Scripts get tsv without asking: standard output is not a terminal.
  Outcome plain = Run({"/Search", tree_, "--text", "kangaroo"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, run.out);

  // A folder below the tree, and a relative one.
  Outcome sub = Run({"/Search", tree_ + "sub", "--text", "kangaroo", "--format", "tsv"});
  EXPECT_EQ(TsvNames(sub.out), (std::set<std::string>{"sub/annual.txt", "sub/kangaroo"}));
}

TEST_F(SearchProcess, JsonIsOneArrayWithEveryNameEscaped) {
  Outcome run = Run({"/Search", "--text", "kangaroo", "--ext", ".txt", "--format", "json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string& j = run.out;
  ASSERT_FALSE(j.empty());
  EXPECT_EQ(j.substr(0, 2), "[\n");
  EXPECT_EQ(j.substr(j.size() - 2), "]\n");
  for (const char* name : {"\"quote\\\"d.txt\"", "\"line\\nbreak.txt\"", "\"tab\\tname.txt\"",
                           "\"bad\xEF\xBF\xBD.txt\"", "\"alpha report.txt\"", "\"annual.txt\""})
    EXPECT_NE(j.find(name), std::string::npos) << name << "\n" << j;
  // --ext keeps the names of that extension and those without one.
  EXPECT_NE(j.find("\"name\": \"kangaroo\""), std::string::npos) << j;
  EXPECT_EQ(j.find("\xff"), std::string::npos) << "raw byte that is not UTF-8 in JSON";
  // One object per row, each ranked.
  size_t objects = 0;
  for (size_t pos = 0; (pos = j.find("{\"name\"", pos)) != std::string::npos; ++pos) ++objects;
  EXPECT_EQ(objects, KangarooFiles().size());
  EXPECT_EQ(j.find("\"relevance\": null"), std::string::npos);
}

TEST_F(SearchProcess, NameOnlyAndFileSearches) {
  Outcome md = Run({"/Search", tree_, "--name", "*.md", "--format", "tsv"});
  ASSERT_EQ(md.exitCode, 0) << md.err;
  EXPECT_EQ(TsvNames(md.out), (std::set<std::string>{"other.md"}));

  // "FILE::TEXT" looks for the text in that one file.
  Outcome file = Run({"/SearchFile", tree_ + "alpha report.txt::budget", "--format", "tsv"});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  EXPECT_EQ(TsvNames(file.out), (std::set<std::string>{"alpha report.txt"}));
  Outcome other = Run({"/SearchFile", tree_ + "quote\"d.txt::budget", "--format", "tsv"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(other.out, "");

  // A group by name, and the table with its description lines.
  Outcome docs = Run({"/Search", tree_, "--text", "budget", "--domain", "documents", "--format", "table"});
  ASSERT_EQ(docs.exitCode, 0) << docs.err;
  EXPECT_NE(docs.out.find("Search Documents\n"), std::string::npos) << docs.out;
  EXPECT_NE(docs.out.find("Search Path [" + tree_ + "]\n"), std::string::npos) << docs.out;
  EXPECT_NE(docs.out.find("Name "), std::string::npos) << docs.out;
  EXPECT_NE(docs.out.find("2 Files  (Searched "), std::string::npos) << docs.out;
}

TEST_F(SearchProcess, TextsEchoedInErrorsCannotSendTheTerminalSequences) {
  const std::string title = "\x1b]0;PWNED\x07";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/Search", "--text", "kangaroo", "--domain", title},
        std::vector<std::string>{"/Search", "--text", "kangaroo", "--max", title},
        std::vector<std::string>{"/Paths", "remove", "/nowhere/" + title}}) {
    Outcome run = Run(args);
    EXPECT_NE(run.exitCode, 0) << args[3];
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\\x1b]0;PWNED\\x07"), std::string::npos) << run.err;
  }
}

TEST_F(SearchProcess, ExitCodesTellCompletedFromFailed) {
  // No rows is a completed search.
  Outcome none = Run({"/Search", "--text", "zzyzxunheardof", "--format", "tsv"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("0 Files  (Searched "), std::string::npos) << none.err;
  Outcome noneJson = Run({"/Search", "--text", "zzyzxunheardof", "--format", "json"});
  EXPECT_EQ(noneJson.exitCode, 0);
  EXPECT_EQ(noneJson.out, "[]\n");

  // Options that cannot be used.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/Search", "--text"}, {"/Search", "--text", "x", "--format", "xml"},
        {"/Search", "--text", "x", "--domain", "no such group"}}) {
    Outcome bad = Run(args);
    EXPECT_EQ(bad.exitCode, 2) << testing::PrintToString(args);
    EXPECT_EQ(bad.out, "");
  }

  // A statement that fails: the word's partition is gone.
  {
    MAdoDb db;
    ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf"));
    ASSERT_TRUE(db.Exec_NoRowCt("DROP TABLE FtsWordCount_k"));
  }
  Outcome failed = Run({"/Search", "--text", "kangaroo", "--format", "tsv"});
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find("Search failed after 0 Files  (Searched "), std::string::npos) << failed.err;

  // A connection file that names nothing usable: the search cannot run.
  Write(home_.Lookwise() + "Lookwise.udl", "[oledb]\r\nthis is not a connection string\r\n");
  Outcome broken = Run({"/Search", "--text", "kangaroo", "--format", "tsv"}, "");
  EXPECT_EQ(broken.exitCode, 1) << broken.out << broken.err;
  EXPECT_EQ(broken.out, "");
}

TEST_F(SearchProcess, PromptThroughAPipeRunsLinesAndKeepsHistory) {
  const std::string input =
      "kangaroo\n/ext .md\nkangaroo\n/ext\n/name *.md\n\n/open 9\n/nonsense\n/help\n/quit\nnot reached\n";
  Outcome run = Run({"/Search", tree_}, input);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string& o = run.out;
  // The first search: a numbered list of the seven files and the status.
  EXPECT_NE(o.find("#  Name"), std::string::npos) << o;
  EXPECT_NE(o.find("7  "), std::string::npos) << o;
  EXPECT_NE(o.find("7 Files  (Searched "), std::string::npos) << o;
  // Of them, the extension .md keeps only the name without an extension;
  // the name pattern alone finds other.md.
  EXPECT_NE(o.find("1  kangaroo    100.00%"), std::string::npos) << o;
  EXPECT_NE(o.find("1 File  (Searched "), std::string::npos) << o;
  EXPECT_NE(o.find("Search Filename [*.md]"), std::string::npos) << o;
  EXPECT_NE(o.find("1  other.md"), std::string::npos) << o;
  EXPECT_NE(o.find("/open takes a row number from 1 to 1"), std::string::npos) << o;
  EXPECT_NE(o.find("Unknown command /nonsense"), std::string::npos) << o;
  // The help says how the index is filled, not only how it is searched.
  EXPECT_NE(o.find("Lookwise56 /Paths"), std::string::npos) << o;
  EXPECT_NE(o.find("Lookwise56 /Reindex"), std::string::npos) << o;
  EXPECT_EQ(o.find("not reached"), std::string::npos);

  // The lines are kept for the next run, in a file only the user reads.
  const std::string history = home_.Lookwise() + "SearchHistory";
  std::string saved = testdb::ReadFile(history);
  EXPECT_NE(saved.find("kangaroo"), std::string::npos) << saved;
  struct stat st {};
  ASSERT_EQ(stat(history.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(SearchProcess, PromptOpensAResultWithTheDesktopApplication) {
  // A stand-in for xdg-open that records its arguments, one per line.
  const std::string bin = home_.Dir() + "bin/", record = home_.Dir() + "opened.txt";
  Write(bin + "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".tmp'\nmv '" +
                              record + ".tmp' '" + record + "'\n");
  chmod((bin + "xdg-open").c_str(), 0755);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  Outcome run = Run({"/Search", tree_}, "/name quote*\n\n/open 1\n/quit\n");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Opening "), std::string::npos) << run.out;
  // xdg-open runs on its own; give it time to write.
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The path arrives whole, as one argument: the quote is not a shell's.
  EXPECT_EQ(testdb::ReadFile(record), tree_ + "quote\"d.txt\n");
}

TEST_F(SearchProcess, PromptAnswersTheMessagesOfOtherProcesses) {
  // The prompt reads a pipe that stays open, so only a message ends it.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const std::string out = home_.Dir() + "prompt-out.txt";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[1]);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    execl(LOOKWISE_BIN, LOOKWISE_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  (void)!write(in[1], "wombat\n", 7);
  // Once its first search is printed the prompt listens between lines.
  for (int i = 0; i < 600 && testdb::ReadFile(out).find("1 File  (Searched") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(testdb::ReadFile(out).find("other.md"), std::string::npos) << testdb::ReadFile(out);

  // A second interactive start in one-instance mode brings it forward.
  Outcome again = Run({"/DefaultOneInstance"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  for (int i = 0; i < 600 && testdb::ReadFile(out).find("started again") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(testdb::ReadFile(out).find("Lookwise was started again"), std::string::npos);

  // "ExitNow" closes it.
  Outcome exitNow = Run({"/ExitNow"});
  EXPECT_EQ(exitNow.exitCode, 0) << exitNow.err;
  EXPECT_EQ(WaitExit(pid), 0);
  close(in[1]);
  EXPECT_NE(testdb::ReadFile(out).find("asked the search window to close"), std::string::npos);
}

TEST_F(SearchProcess, PromptFindsWordsThatAnotherProcessIndexedMeanwhile) {
  // A word searched before it is indexed must be found once another
  // process's reindex has added it: the prompt notices the change.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const std::string out = home_.Dir() + "prompt-out.txt";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[1]);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    execl(LOOKWISE_BIN, LOOKWISE_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  auto searches = [&] {
    const std::string text = testdb::ReadFile(out);
    int n = 0;
    for (size_t at = text.find("(Searched"); at != std::string::npos; at = text.find("(Searched", at + 1)) ++n;
    return n;
  };
  auto waitFor = [&](int n) {
    for (int i = 0; i < 600 && searches() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return searches() >= n;
  };
  (void)!write(in[1], "quokkaword\n", 11);
  ASSERT_TRUE(waitFor(1)) << testdb::ReadFile(out);
  const size_t firstEnd = testdb::ReadFile(out).size();
  EXPECT_EQ(testdb::ReadFile(out).find("quokka.txt"), std::string::npos);

  Write(tree_ + "sub/quokka.txt", "a quokkaword here");
  Outcome reindex = Run({"/Reindex", tree_});
  ASSERT_EQ(reindex.exitCode, 0) << reindex.err;

  (void)!write(in[1], "quokkaword\n", 11);
  ASSERT_TRUE(waitFor(2)) << testdb::ReadFile(out);
  const std::string second = testdb::ReadFile(out).substr(firstEnd);
  EXPECT_NE(second.find("quokka.txt"), std::string::npos) << second;
  EXPECT_NE(second.find("1 File  (Searched"), std::string::npos) << second;

  (void)!write(in[1], "/quit\n", 6);
  close(in[1]);
  EXPECT_EQ(WaitExit(pid), 0);
}

TEST_F(SearchProcess, PromptOnATerminalEditsLinesAndRecallsTheLastRun) {
  {
    PtySession pty({});
    ASSERT_TRUE(pty.Started());
    ASSERT_TRUE(pty.WaitFor("Search> ")) << pty.Output();
    // Typing, a correction with the cursor keys, then Enter.
    pty.Type("kangar");
    pty.Type("xx\x7f\x7f");       // two characters rubbed out again
    pty.Type("o\x1b[D\x1b[C" "o\r");  // left and right arrows around nothing
    ASSERT_TRUE(pty.WaitFor("7 Files  (Searched ")) << pty.Output();
    ASSERT_TRUE(pty.WaitFor("Search> ")) << pty.Output();
    pty.Type("\x04");  // Ctrl-D on an empty line
    EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();
  }
  {
    // The next run recalls the line with the up arrow.
    PtySession pty({"/Search", tree_ + "sub"});
    ASSERT_TRUE(pty.Started());
    ASSERT_TRUE(pty.WaitFor("Search> ")) << pty.Output();
    pty.Type("\x1b[A\r");
    ASSERT_TRUE(pty.WaitFor("2 Files  (Searched ")) << pty.Output();
    pty.Type("/quit\r");
    EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();
    // Names are shown with their control characters escaped.
    EXPECT_EQ(pty.Output().find('\xff'), std::string::npos);
  }
}

TEST_F(SearchProcess, FolderThenReindexFastGoesOnAsTheFoldersPrompt) {
  // Without a terminal the reindex ends the process.
  Outcome piped = Run({tree_ + "sub", "/ReindexFast"}, "kangaroo\n");
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out.find("Text [kangaroo]"), std::string::npos) << piped.out;

  PtySession pty({tree_ + "sub", "/ReindexFast"});
  ASSERT_TRUE(pty.Started());
  ASSERT_TRUE(pty.WaitFor("Search> ")) << pty.Output();
  pty.Type("kangaroo\r");
  ASSERT_TRUE(pty.WaitFor("Search Path [" + tree_ + "sub/]")) << pty.Output();
  ASSERT_TRUE(pty.WaitFor("2 Files  (Searched ")) << pty.Output();
  pty.Type("/quit\r");
  EXPECT_EQ(pty.WaitExit(), 0) << pty.Output();
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// The weekly update check when the prompt starts, and "/update": both start
// the real Patchrunner beside the program, which finds no update location
// here and says so in the update log.
TEST_F(SearchProcess, PromptStartsTheUpdaterWhenDueAndOnRequest) {
  const std::string updateLog = home_.Lookwise() + "Logs/Update.log";
  auto countInLog = [&](const std::string& text) {
    std::string log = testdb::ReadFile(updateLog);
    size_t found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    return found;
  };
  auto waitForLog = [&](const std::string& text, size_t count) {
    for (int i = 0; i < 300 && countInLog(text) < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return countInLog(text) >= count;
  };
  Outcome asked = Run({"/Search", tree_}, "/update\n/quit\n");
  ASSERT_EQ(asked.exitCode, 0) << asked.err;
  EXPECT_NE(asked.out.find("Checking for an update in the background"), std::string::npos) << asked.out;
  EXPECT_TRUE(waitForLog("upCheck.CheckForUpdate()  silent=0", 1)) << testdb::ReadFile(updateLog);
  EXPECT_TRUE(waitForLog("No update location is set", 1));

  // Automatic updates on and the last check eight days ago: the prompt's
  // start runs the silent check once; a second start within the week not.
  {
    platform::RegistryStore store(home_.Dir() + "config/Quenwick/registry");
    const char* key = "SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings";
    store.SetDword(key, "AutoUpdate", 1).IgnoreError();
    std::time_t then = std::time(nullptr) - 8 * 24 * 3600;
    std::tm tm{};
    localtime_r(&then, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    store.SetString(key, "AutoUpdate_LastCheck", text).IgnoreError();
  }
  ASSERT_EQ(Run({"/Search", tree_}, "/quit\n").exitCode, 0);
  EXPECT_TRUE(waitForLog("upCheck.CheckForUpdate()  silent=1", 1)) << testdb::ReadFile(updateLog);
  ASSERT_EQ(Run({"/Search", tree_}, "/quit\n").exitCode, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(countInLog("upCheck.CheckForUpdate()  silent=1"), 1u);
}

}  // namespace
}  // namespace uitest
