// The Reindex and ReindexFast roles of the real program, run as processes on
// a fresh data folder and its SQLite index.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/RunProgram.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "platform/Messages.h"
#include "platform/NamedLock.h"
#include "util/ProgramNames.h"

namespace fs = std::filesystem;

namespace {

using testprog::Outcome;

// Holds one row of IndexHistory. The -1 defaults remain when no row was read.
struct History {
  std::string root, result;
  int fast = -1, added = -1, deleted = -1, changed = -1;
};

// Creates any missing parent folders first. Binary mode writes the bytes exactly as given.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ReindexProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = home_.Dir() + "tree/";
    fs::create_directories(dir_);
  }
  void TearDown() override { db_.Close(); }

  // Closes the test's own connection before each run, so the program process works on the SQLite
  // file without it being held open. Db() reopens it afterwards, so reads see what the program
  // wrote.
  Outcome Start(const std::vector<std::string>& args) {
    db_.Close();
    return testprog::RunLookwise(args, home_.Dir());
  }
  // The tree must be an index path before reindexing; otherwise the program refuses it as omitted
  // (see AnOmittedFolderIsRefused).
  void AddPath() {
    Outcome run = Start({"/Paths", "add", dir_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  void Reindex(const char* role = "/Reindex") {
    Outcome run = Start({role, dir_});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  }

  // Opens lazily, on the first read after each Start.
  MAdoDb& Db() {
    if (!db_.IsOpen()) {
      EXPECT_TRUE(db_.OpenConn("Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf"));
    }
    return db_;
  }
  // Every row overwrites h, so h ends as the last row returned. With an empty table it keeps empty
  // strings and -1 counts.
  History LastHistory() {
    History h;
    Db().m_arReader.ForEachRow(
        "SELECT RootDirectory,Result,FilenamesOnly,CtFilesAdded,CtFilesDeleted,CtFilesModified FROM IndexHistory",
        [&](MAdoRec& r) {
          // The fields follow the SELECT order, so FilenamesOnly fills fast.
          h = History{r.Get_s(0), r.Get_s(1), r.Get_i(2), r.Get_i(3), r.Get_i(4), r.Get_i(5)};
          return true;
        });
    return h;
  }
  int HistoryRows() { return Db().QueryRowCt("IndexHistory"); }
  std::string LastIndexChange() {
    std::string value;
    Db().QueryOneString("SELECT LastIndexChange FROM IndexInfo", value, Report::kSilent);
    return value;
  }
  // Relative name -> (ModGen, FtsAppID) of every indexed file below the tree.
  std::map<std::string, std::pair<int, int>> Files() {
    std::map<std::string, std::pair<int, int>> files;
    Db().m_arReader.ForEachRow(
        "SELECT P.Path,F.UriExtText,F.ModGen,F.FtsAppID FROM Uri F,Path P WHERE F.PathID=P.PathID", [&](MAdoRec& r) {
          std::string path = r.Get_s(0) + r.Get_s(1);
          if (path.rfind(dir_, 0) == 0) files[path.substr(dir_.size())] = {r.Get_i(2), r.Get_i(3)};
          return true;
        });
    return files;
  }
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& [name, row] : Files()) names.insert(name);
    return names;
  }
  // Counts the files holding a word, using the ftsWordCount_ table named by the word's first
  // letter: "platypus" reads ftsWordCount_p. The result stays -1 if the query gives nothing.
  int FilesWithWord(const std::string& word) {
    int n = -1;
    Db().Prep_Set_s(255, word);
    Db().QueryOneInt(std::string("SELECT COUNT(*) FROM FtsWord W,ftsWordCount_") + word[0] +
                         " C WHERE C.WordID=W.WordID AND W.WordText=?",
                     n);
    return n;
  }

  testdb::TempHome home_;
  std::string dir_;
  MAdoDb db_;
};

TEST_F(ReindexProcess, IndexesAMixedTreeAndKeepsItInStep) {
  Write(dir_ + "notes.txt", "quarterly budget meeting");
  Write(dir_ + "readme.md", "# Heading\nplatypus");
  Write(dir_ + "src/main.c", "int main(void) { return kangaroo; }");
  Write(dir_ + "src/page.html", "<html><body>wallaby</body></html>");
  // The explicit length 10 writes every listed byte, including the zero byte that a plain C-string
  // constructor would stop at.
  Write(dir_ + "pics/photo.jpg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10));
  Write(dir_ + "pics/empty.txt", "");
  Write(dir_ + "Makefile", "all:\n");
  Write(dir_ + "old/gone.txt", "dodo");
  Write(dir_ + "old/deeper/also.txt", "moa");
  for (const char* left : {"NoIndex/secret.txt", "~x.txt", "$x.txt", "x.txt~"}) Write(dir_ + left, "hidden");

  AddPath();
  Reindex();
  const std::set<std::string> all = {"notes.txt",      "readme.md",     "src/main.c", "src/page.html",
                                     "pics/photo.jpg", "pics/empty.txt", "Makefile",   "old/gone.txt",
                                     "old/deeper/also.txt"};
  EXPECT_EQ(Names(), all);
  History first = LastHistory();
  // 9 is the size of `all`.
  EXPECT_EQ(first.added, 9);
  EXPECT_EQ(first.result, "Indexing Successfully Completed");
  EXPECT_EQ(first.root, dir_);
  EXPECT_EQ(first.fast, 0);
  EXPECT_EQ(FilesWithWord("platypus"), 1);
  EXPECT_EQ(FilesWithWord("kangaroo"), 1);
  std::string pathRows;
  Db().QueryOneString("SELECT Value FROM SysSetting WHERE SettingID=1007", pathRows);
  EXPECT_EQ(pathRows, "5");  // the statistics follow the index: the tree, src, pics, old and old/deeper
  const std::string changedAt = LastIndexChange();
  EXPECT_FALSE(changedAt.empty());

  // Nothing changed: nothing is written, not even the change date.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // The 1.1-second pause before this run means a rewritten LastIndexChange could be told apart
  // from the first one.
  Reindex();
  History second = LastHistory();
  // Each run adds a history row, even when nothing changed.
  EXPECT_EQ(HistoryRows(), 2);
  EXPECT_EQ(second.added + second.deleted + second.changed, 0);
  EXPECT_EQ(LastIndexChange(), changedAt);

  // A touched file changes alone.
  fs::last_write_time(dir_ + "notes.txt", fs::last_write_time(dir_ + "notes.txt") + std::chrono::seconds(60));
  Reindex();
  History touched = LastHistory();
  EXPECT_EQ(touched.changed, 1);
  EXPECT_EQ(touched.added + touched.deleted, 0);
  auto files = Files();
  // ModGen goes from 0 to 1 for the touched file only; untouched files keep 0.
  EXPECT_EQ(files["notes.txt"].first, 1);
  EXPECT_EQ(files["readme.md"].first, 0);
  EXPECT_NE(LastIndexChange(), changedAt);

  // A deleted file and a deleted folder lose their rows.
  fs::remove(dir_ + "pics/empty.txt");
  fs::remove_all(dir_ + "old");
  Reindex();
  // 3 is the removed empty.txt plus the two files under old.
  EXPECT_EQ(LastHistory().deleted, 3);
  std::set<std::string> left = all;
  for (const char* n : {"pics/empty.txt", "old/gone.txt", "old/deeper/also.txt"}) left.erase(n);
  EXPECT_EQ(Names(), left);
  int oldPaths = -1;
  // The pattern covers both old/ and old/deeper/, so a count of 0 shows the folder rows went with
  // their files.
  Db().Prep_Set_s(4000, dir_ + "old/%");
  Db().QueryOneInt("SELECT COUNT(*) FROM Path WHERE Path LIKE ?", oldPaths);
  EXPECT_EQ(oldPaths, 0);
}

TEST_F(ReindexProcess, ReindexFastIndexesNamesOnly) {
  Write(dir_ + "notes.txt", "quarterly budget meeting");
  Write(dir_ + "sub/more.md", "platypus");
  AddPath();
  Reindex("/ReindexFast");
  EXPECT_EQ(Names(), (std::set<std::string>{"notes.txt", "sub/more.md"}));
  // Every row has FtsAppID 0 after a fast run: no reader kind was set.
  for (const auto& [name, row] : Files()) EXPECT_EQ(row.second, 0) << name;
  EXPECT_EQ(FilesWithWord("platypus"), 0);
  History h = LastHistory();
  EXPECT_EQ(h.fast, 1);
  EXPECT_EQ(h.added, 2);

  // A following full run counts both files as changed (2) and indexes their text.
  Reindex();
  EXPECT_EQ(FilesWithWord("platypus"), 1);
  EXPECT_EQ(LastHistory().changed, 2);
}

TEST_F(ReindexProcess, AReindexWhileAnotherProcessIndexesIsHandedOver) {
  Write(dir_ + "notes.txt", "quarterly budget meeting");
  AddPath();
  platform::MessageLoop monitor(true);
  ASSERT_TRUE(monitor.ListensOnBus());
  // Holding the indexing lock makes the program see another indexer at work. The lock stays held
  // until the test ends.
  auto lock = platform::NamedLock::TryTake(kIndexingLock);
  ASSERT_TRUE(lock);

  Outcome run = Start({"/Reindex", dir_});
  // The program exits with 0 without indexing and hands the request over as a reindex message.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const uint32_t reindex = platform::RegisterWindowMessage(kMsgReindex);
  platform::Message msg;
  bool received = false;
  while (!received && monitor.GetMessage(&msg, std::chrono::seconds(10))) received = msg.id == reindex;
  ASSERT_TRUE(received);
  EXPECT_EQ(msg.wParam, 1);

  // The folder's Path row was made for the request; nothing was indexed.
  int pathId = -1;
  Db().Prep_Set_s(4000, dir_);
  ASSERT_TRUE(Db().QueryOneInt("SELECT PathID FROM Path WHERE Path=?", pathId));
  EXPECT_EQ(msg.lParam, pathId);
  EXPECT_EQ(Db().QueryRowCt("Uri"), 0);
  EXPECT_EQ(HistoryRows(), 0);

  // All index paths: lParam 0.
  run = Start({"/Reindex"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  received = false;
  while (!received && monitor.GetMessage(&msg, std::chrono::seconds(10))) received = msg.id == reindex;
  ASSERT_TRUE(received);
  EXPECT_EQ(msg.wParam, 1);
  EXPECT_EQ(msg.lParam, 0);
  EXPECT_EQ(Db().QueryRowCt("Uri"), 0);
}

TEST_F(ReindexProcess, TypesLeftOutOfSearchingArePurgedFirst) {
  Write(dir_ + "notes.txt", "quarterly budget meeting");
  Write(dir_ + "readme.md", "platypus");
  Write(dir_ + "sub/more.md", "wombat");
  Write(dir_ + ".config/settings.txt", "dotted");
  AddPath();
  Reindex();
  EXPECT_EQ(Names(), (std::set<std::string>{"notes.txt", "readme.md", "sub/more.md", ".config/settings.txt"}));

  ASSERT_TRUE(Db().Exec_NoRowCt("UPDATE Extension SET NoSearch=1 WHERE ExtText='.md'"));
  ASSERT_TRUE(Db().Exec_NoRowCt("UPDATE SysSetting SET Value='1' WHERE SettingID=1"));
  // Each reindex reads the Extension and SysSetting rows changed just above.
  Reindex();
  // The purge removes them, the walk leaves them out, and dot folders are
  // skipped while types are left out.
  EXPECT_EQ(Names(), std::set<std::string>{"notes.txt"});
  History h = LastHistory();
  // 3 is readme.md, sub/more.md and .config/settings.txt. notes.txt was neither added nor changed.
  EXPECT_EQ(h.deleted, 3);
  EXPECT_EQ(h.added + h.changed, 0);
  EXPECT_EQ(FilesWithWord("platypus"), 0);
}

TEST_F(ReindexProcess, AFolderArgumentIsOneFolderTakenAsGiven) {
  // Commas, semicolons and blanks are part of a folder's name: the folder
  // named is walked (its new file is found) and keeps its rows.
  struct Case {
    std::string folder;
    bool verbForm;  // "FOLDER /Reindex", as the file managers' verb runs it
    const char* role;
  };
  // Each name holds commas, semicolons or a blank at one end. The cases mix both roles and the
  // verb form.
  const Case cases[] = {
      {"a,b;c", false, "/Reindex"},
      {"semi;colon", false, "/ReindexFast"},
      {"comma, then blank", true, "/Reindex"},
      {"trailing ", false, "/Reindex"},
      {" leading", false, "/ReindexFast"},
  };
  for (const Case& c : cases) Write(dir_ + c.folder + "/old.txt", "kept");
  AddPath();
  Reindex();
  for (const Case& c : cases) {
    const std::string folder = dir_ + c.folder;
    Write(folder + "/new.txt", "added");
    // The verb form gives the folder first and the role second.
    Outcome run = c.verbForm ? Start({folder, c.role}) : Start({c.role, folder});
    EXPECT_EQ(run.exitCode, 0) << c.folder << run.err;
    const std::set<std::string> names = Names();
    EXPECT_TRUE(names.count(c.folder + "/old.txt")) << "[" << c.folder << "]";
    EXPECT_TRUE(names.count(c.folder + "/new.txt")) << "[" << c.folder << "]";
    // The history root is the folder exactly as named, with a trailing slash added.
    EXPECT_EQ(LastHistory().root, folder + "/") << "[" << c.folder << "]";
  }
  // At the end there are exactly two files per case: old.txt and new.txt.
  EXPECT_EQ(Names().size(), 2 * std::size(cases));
}

TEST_F(ReindexProcess, AnOmittedFolderIsRefused) {
  // The default paths exclude the temporary folder the tree lies in; it was
  // not added.
  Write(dir_ + "notes.txt", "quarterly budget meeting");
  Outcome run = Start({"/Reindex", dir_});
  // The tree was never added, so it falls under the default omitted folders and the run exits with
  // 1.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("The requested path (and all children paths) are currently Omitted from the index."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Db().QueryRowCt("Uri"), 0);
  // A refused run still leaves a history row saying no indexing was done.
  EXPECT_EQ(LastHistory().result, "No indexing was done.");
}

}  // namespace
