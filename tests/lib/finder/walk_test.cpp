// The folder walk against a real index on both engines: real files in a
// temporary tree, the shipped schema, the path rules, the indexer.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "common/TestDb.h"
#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "finder/FileFind.h"
#include "log/LogMgr.h"
#include "paths/PathMgr.h"
#include "platform/Messages.h"
#include "progress/DlgProgress.h"
#include "util/ProgramNames.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, so a nested name such as "sub/deeper/d.jpg" can be written into a
// fresh tree. Binary mode stores the bytes unchanged, including "\xff\xd8". The temporary stream
// is closed at the end of the statement, so the file is complete before the next line runs.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Moves a file's last-write time by `seconds`.
void Touch(const std::string& path, int seconds) {
  // The shift is relative to the file's current time, so a test can predict the stored change
  // exactly. For example, +100 s shows up as ModN + 100 * 10000000, which is 100 ns ticks.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

// Counts matches, not lines. The search resumes one byte after each hit, so overlapping matches
// count too.
int CountLines(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Root without the capabilities that let it read any folder, on this thread
// only (the walk runs on it), so that a folder's permissions apply.
class FolderPermissionsApply {
 public:
  // capget saves both 32-bit words of the version 3 sets. Only the effective set of word 0 is
  // lowered, because both capabilities have numbers below 32. The permitted set is left as it was,
  // which is what lets the destructor raise them again.
  FolderPermissionsApply() {
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &header_, reduced);
  }
  // Puts back the saved sets. This works because the permitted set never lost the two bits.
  ~FolderPermissionsApply() { syscall(SYS_capset, &header_, saved_); }

 private:
  // A pid of 0 in the header addresses the calling thread, so other threads keep their
  // capabilities.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

// One Uri row's stored fields. The defaulted == lets a test compare a whole before/after snapshot,
// modGen included.
struct Row {
  int fileId = 0;
  int sizeBytes = 0;
  int64_t modN = 0;
  int modGen = 0;
  int ftsAppId = 0;
  bool operator==(const Row&) const = default;
};

struct Outcome {
  FfeResult result = ffeNone;
  int added = 0, deleted = 0, changed = 0;
  // The walk went through: neither canceled nor failed.
  bool Completed() const { return result == ffeDone || result == ffeNone; }
};

class WalkTest : public testdb::EngineTest {
 protected:
  // tree_ ends in '/', so stripping tree_.size() from a stored path gives names relative to the
  // root: the root itself becomes "" and a child becomes "sub/". The single SettingPath row makes
  // tree_ the only indexed root, with files included. The omit row 'NoIndex' is matched by
  // OmitFoldersAndTemporaryNamesAreLeftOut at any depth and in any case.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(db_.OpenConn(Conn())) << db_.LastStatus().message();
    ASSERT_EQ(schemascript::CreateIfEmpty(db_).ToString(), "OK");
    log_.Init(home_->Dir() + "logs/", home_->Lookwise(), "Lookwise");
    db_.SetLogMgr(&log_);
    tree_ = home_->Dir() + "tree/";
    fs::create_directories(tree_);
    Exec("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES(" + CSqlHelper::Quoted(tree_) + ",1)");
    Exec("INSERT INTO SettingPathOmit(IdxPath) VALUES('NoIndex')");
  }
  void TearDown() override {
    db_.Close();
    EngineTest::TearDown();
  }

  // An ASSERT inside this helper returns only from the helper; the calling test goes on after the
  // failure is reported.
  void Exec(const std::string& sql) { ASSERT_TRUE(db_.Exec_NoRowCt(sql, Report::kSilent)) << sql << ": " << db_.LastStatus().message(); }

  // One reindex as the driver runs it: mark the stored folders, walk, delete
  // what was not met again.
  Outcome Reindex(bool fast = false, const std::string& folder = "", CDlgProgress* prog = nullptr,
              CMapStrToInt* offline = nullptr) {
    MFileFind finder;
    finder.Init(&db_, &log_);
    finder.ReloadPathMgr(&paths_);
    finder.Attach(prog);
    // The stored folders must be marked before the walk, because the post step deletes only what
    // the walk did not meet again.
    finder.DeleteIndex_ByPath_OptPre(folder);
    // TooBigTextIsIndexedByName writes 2049 * 1024 bytes, one KiB past the 2048 given here.
    finder.StartReindex(2048, prog, false, fast, false);
    CFileFind_Query query;
    query.expected = 100;
    query.deleteStale = true;
    // The empty map is used when the caller passes no folders to keep.
    CMapStrToInt none(17);
    CMapStrToInt& kept = offline ? *offline : none;
    Outcome run;
    // With no folder, every configured root is walked. With a folder, only that folder is walked,
    // as in FoldersDifferingOnlyInCaseAreTwoFolders.
    run.result = finder.SearchDrives(
        folder.empty() ? MFileFind::SplitRoots(finder.GetRoots()) : std::vector<std::string>{folder}, query, kept);
    // Folders listed in `kept` keep their rows through this cleaning; see
    // FoldersThatCouldNotBeWalkedKeepTheirRowsInTheCleaning.
    finder.DeleteIndex_ByPath_OptPost(kept);
    run.added = finder.Results().added;
    run.deleted = finder.Results().deleted;
    run.changed = finder.Results().changed;
    return run;
  }

  std::map<std::string, Row> Rows() {
    std::map<std::string, Row> rows;
    db_.m_arReader.ForEachRow(
        "SELECT P.Path,F.UriExtText,F.FileID,F.SizeBytes,F.ModN,F.ModGen,F.FtsAppID FROM Uri F,Path P "
        "WHERE F.PathID=P.PathID",
        [&](MAdoRec& r) {
          // The key is folder plus stored name, e.g. tree_ + "sub/c.cpp". A duplicate key would
          // overwrite the earlier row.
          rows[r.Get_s(0) + r.Get_s(1)] = Row{r.Get_i(2), r.Get_i(3), r.Get_i64(4), r.Get_i(5), r.Get_i(6)};
          return true;
        });
    return rows;
  }
  std::set<std::string> Names() {
    std::set<std::string> names;
    // Every stored path is under tree_, so the prefix cut always leaves the part below the root.
    for (const auto& [path, row] : Rows()) names.insert(path.substr(tree_.size()));
    return names;
  }
  std::set<std::string> Paths() {
    std::set<std::string> paths;
    db_.m_arReader.ForEachRow("SELECT Path FROM Path", [&](MAdoRec& r) {
      paths.insert(r.Get_s(0).substr(tree_.size()));
      return true;
    });
    return paths;
  }
  // Files whose counts hold `word`.
  int FilesWithWord(const std::string& word) {
    // Counts are split into tables by the word's first letter. A word starting with anything other
    // than a to z goes to ftsWordCount_0; for example, ":toobig" goes there.
    const char p = (word[0] >= 'a' && word[0] <= 'z') ? word[0] : '0';
    db_.Prep_Reset();
    db_.Prep_Set_s(255, word);
    int n = -1;
    db_.QueryOneInt(std::string("SELECT COUNT(*) FROM FtsWord W,ftsWordCount_") + p +
                        " C WHERE C.WordID=W.WordID AND W.WordText=?",
                    n);
    return n;
  }
  // Count rows whose file is gone.
  int OrphanCounts() {
    // Sums over all 27 count tables, a to z and 0.
    int total = 0;
    for (const char* p = "abcdefghijklmnopqrstuvwxyz0"; *p; ++p) {
      int n = 0;
      db_.QueryOneInt(std::string("SELECT COUNT(*) FROM ftsWordCount_") + *p +
                          " C WHERE NOT EXISTS (SELECT 1 FROM Uri U WHERE U.FileID=C.FileID)",
                      n);
      total += n;
    }
    return total;
  }
  std::string LogText() {
    // The flush puts the run's lines on disk before the file is read.
    log_.Flush();
    return testdb::ReadFile(log_.GetLogFile());
  }

  MAdoDb db_;
  CLogMgr log_;
  CPathMgr paths_;
  std::string tree_;
};

TEST_P(WalkTest, FirstIndexThenAnUnchangedTreeChangesNothing) {
  Write(tree_ + "a.txt", "zebra giraffe");
  Write(tree_ + "Upper.TXT", "ocelot");
  Write(tree_ + "README", "narwhal");
  Write(tree_ + "sub/c.cpp", "int walrus;");
  Write(tree_ + "sub/deeper/d.jpg", std::string("\xff\xd8\xff\xe0 pelican", 12));
  Write(tree_ + "sub/deeper/e.md", "");

  // The empty e.md and the picture are both counted among the 6 added.
  Outcome first = Reindex();
  EXPECT_TRUE(first.Completed());
  EXPECT_EQ(first.added, 6);
  EXPECT_EQ(first.deleted, 0);
  EXPECT_EQ(first.changed, 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"a.txt", "Upper.TXT", "README", "sub/c.cpp", "sub/deeper/d.jpg",
                                            "sub/deeper/e.md"}));
  // A Path row exists for each folder that holds files, the root among them.
  EXPECT_EQ(Paths(), (std::set<std::string>{"", "sub/", "sub/deeper/"}));
  EXPECT_EQ(FilesWithWord("giraffe"), 1);
  EXPECT_EQ(FilesWithWord("ocelot"), 1);  // the extension's case does not matter
  EXPECT_EQ(FilesWithWord("walrus"), 1);
  EXPECT_EQ(FilesWithWord("narwhal"), 1);  // a file without extension: read when it is text
  EXPECT_EQ(FilesWithWord("pelican"), 0);  // pictures: name only
  // 11 is the length of "int walrus;".
  EXPECT_EQ(Rows()[tree_ + "sub/c.cpp"].sizeBytes, 11);

  const auto before = Rows();
  Outcome second = Reindex();
  // The second walk must leave every row identical, so no unchanged file gets a new modGen or
  // FileID.
  EXPECT_EQ(second.added + second.deleted + second.changed, 0);
  EXPECT_EQ(Rows(), before);
}

TEST_P(WalkTest, ATouchedFileChangesAloneAndNewTextReplacesItsWords) {
  Write(tree_ + "a.txt", "zebra giraffe");
  Write(tree_ + "b.txt", "penguin");
  Reindex();
  auto before = Rows();

  // Only a's time moves; its content stays the same.
  Touch(tree_ + "a.txt", 100);
  Outcome touched = Reindex();
  EXPECT_EQ(touched.changed, 1);
  EXPECT_EQ(touched.added + touched.deleted, 0);
  auto after = Rows();
  const Row& a = after[tree_ + "a.txt"];
  EXPECT_EQ(a.fileId, before[tree_ + "a.txt"].fileId);
  // The first change of a file raises modGen from 0 to 1. b is changed later and also reaches 1.
  EXPECT_EQ(a.modGen, 1);
  EXPECT_EQ(a.modN, before[tree_ + "a.txt"].modN + 100 * 10000000LL);
  EXPECT_EQ(after[tree_ + "b.txt"], before[tree_ + "b.txt"]);
  EXPECT_EQ(FilesWithWord("giraffe"), 1);

  Write(tree_ + "b.txt", "puffin puffin");
  // The extra 50 s makes b's time differ from the stored one even if the write lands in the same
  // timestamp tick.
  Touch(tree_ + "b.txt", 50);
  Outcome rewritten = Reindex();
  EXPECT_EQ(rewritten.changed, 1);
  EXPECT_EQ(Rows()[tree_ + "b.txt"].modGen, 1);
  // 13 is the length of "puffin puffin". The word appears twice, but it is still one file.
  EXPECT_EQ(Rows()[tree_ + "b.txt"].sizeBytes, 13);
  EXPECT_EQ(FilesWithWord("penguin"), 0);
  EXPECT_EQ(FilesWithWord("puffin"), 1);
}

TEST_P(WalkTest, DeletedFilesAndFoldersLoseTheirRows) {
  Write(tree_ + "keep/x.txt", "xylophone");
  Write(tree_ + "keep/y.txt", "yak");
  Write(tree_ + "gone/z.txt", "zeppelin");
  Write(tree_ + "gone/inner/w.txt", "wombat");
  ASSERT_EQ(Reindex().added, 4);

  fs::remove(tree_ + "keep/y.txt");
  fs::remove_all(tree_ + "gone");
  Outcome run = Reindex();
  // The three deleted files are y.txt, z.txt and inner/w.txt. The folder rows for gone/ and
  // gone/inner/ go with them.
  EXPECT_EQ(run.deleted, 3);
  EXPECT_EQ(run.added + run.changed, 0);
  EXPECT_EQ(Names(), std::set<std::string>{"keep/x.txt"});
  // The root never held a file here, so it never had a Path row.
  EXPECT_EQ(Paths(), std::set<std::string>{"keep/"});
  EXPECT_EQ(FilesWithWord("xylophone"), 1);
  // The embedded engine has no cascade from Uri: the walk removes the counts.
  if (IsSqlite()) {
    EXPECT_EQ(OrphanCounts(), 0);
  }
}

TEST_P(WalkTest, OmitFoldersAndTemporaryNamesAreLeftOut) {
  for (const char* name : {"ok.txt", "~x.txt", "$x.txt", "x.txt~", "NoIndex/a.txt", "sub/noindex/deep/b.txt",
                           "sub/c.txt"})
    Write(tree_ + name, "kept");
  Outcome run = Reindex();
  // Only ok.txt and sub/c.txt remain. The ~, $ and trailing ~ names are left out, and so is
  // everything under either spelling of the omitted folder.
  EXPECT_EQ(run.added, 2);
  EXPECT_EQ(Names(), (std::set<std::string>{"ok.txt", "sub/c.txt"}));
}

TEST_P(WalkTest, FastReindexStoresNamesOnlyUntilAFullOne) {
  Write(tree_ + "a.txt", "zebra giraffe");
  Write(tree_ + "b.txt", "penguin");
  // A fast run stores a row with FtsAppID 0 and no words.
  Outcome fast = Reindex(true);
  EXPECT_EQ(fast.added, 2);
  EXPECT_EQ(Rows()[tree_ + "a.txt"].ftsAppId, 0);
  EXPECT_EQ(FilesWithWord("giraffe"), 0);

  Outcome again = Reindex(true);
  EXPECT_EQ(again.added + again.changed + again.deleted, 0);
  EXPECT_EQ(Rows().size(), 2u);

  // The full run reads what the fast one left unread.
  Outcome full = Reindex();
  // The full run counts the fast run's files as changed, not added, so each file keeps its FileID.
  EXPECT_EQ(full.changed, 2);
  EXPECT_EQ(full.added, 0);
  EXPECT_EQ(FilesWithWord("giraffe"), 1);
  EXPECT_EQ(Rows()[tree_ + "a.txt"].ftsAppId, 100);

  // A later fast run keeps the words of unchanged files.
  Outcome fastAfter = Reindex(true);
  EXPECT_EQ(fastAfter.added + fastAfter.changed + fastAfter.deleted, 0);
  EXPECT_EQ(Rows()[tree_ + "a.txt"].ftsAppId, 100);
  EXPECT_EQ(FilesWithWord("giraffe"), 1);
}

TEST_P(WalkTest, AnUnreadableFolderKeepsItsIndex) {
  Write(tree_ + "lock/a.txt", "anteater");
  Write(tree_ + "lock/inner/b.txt", "badger");
  Write(tree_ + "other.txt", "otter");
  ASSERT_EQ(Reindex().added, 3);

  Write(tree_ + "new.txt", "newt");
  // Mode 0 lets no one list or search the folder once the capabilities are dropped.
  ASSERT_EQ(chmod((tree_ + "lock").c_str(), 0), 0);
  Outcome run;
  {
    FolderPermissionsApply permissions;
    // The walk runs on this thread, which is the one without the two capabilities.
    run = Reindex();
  }
  // The mode is given back after the capabilities are restored, before the checks and teardown
  // run.
  chmod((tree_ + "lock").c_str(), 0755);
  EXPECT_TRUE(run.Completed());
  EXPECT_EQ(run.added, 1);
  // lock/ could not be read, yet its two files are not deleted. Only new.txt is added.
  EXPECT_EQ(run.deleted, 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"lock/a.txt", "lock/inner/b.txt", "new.txt", "other.txt"}));
  // The folder is logged once, not once per stored file below it.
  EXPECT_EQ(CountLines(LogText(), "cannot read folder " + tree_ + "lock"), 1);
}

// What the walk leaves out, or can index by name only, it says in the log:
// pipes and other special files, folders it may list but not search, and
// files it cannot read. A folder it cannot search keeps its rows.
TEST_P(WalkTest, SkippedEntriesAndUnreadableFilesAreLogged) {
  Write(tree_ + "shut/a.txt", "anteater");
  Write(tree_ + "secret.txt", "sphinx");
  Write(tree_ + "other.txt", "otter");
  ASSERT_EQ(Reindex().added, 3);

  // A FIFO whose name looks like a text file.
  ASSERT_EQ(mkfifo((tree_ + "pipe.txt").c_str(), 0644), 0);
  Write(tree_ + "locked.txt", "lynx");
  // Mode 0: the file can be stat'ed through the folder but not opened, so it is stored by name
  // with no words.
  ASSERT_EQ(chmod((tree_ + "locked.txt").c_str(), 0), 0);
  ASSERT_EQ(chmod((tree_ + "shut").c_str(), 0644), 0);  // names readable, not searchable
  Outcome run;
  {
    FolderPermissionsApply permissions;
    run = Reindex();
  }
  chmod((tree_ + "shut").c_str(), 0755);
  EXPECT_TRUE(run.Completed());
  // shut/a.txt cannot be stat'ed through the unsearchable folder, yet it keeps its row.
  EXPECT_EQ(run.deleted, 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"shut/a.txt", "secret.txt", "other.txt", "locked.txt"}));
  EXPECT_EQ(FilesWithWord("lynx"), 0);
  const std::string log = LogText();
  EXPECT_EQ(CountLines(log, "not a regular file (a pipe, socket or device), not indexed: [" + tree_ + "pipe.txt]"),
            1)
      << log;
  EXPECT_EQ(CountLines(log, "cannot search folder [" + tree_ + "shut/]"), 1) << log;
  EXPECT_EQ(CountLines(log, "File[" + tree_ + "locked.txt] could not be read, indexed by name only."), 1) << log;
}

TEST_P(WalkTest, LinksToFoldersAreNotFollowedAndLoopsAreSkipped) {
  Write(tree_ + "real/a.txt", "aardvark");
  fs::create_directory_symlink(tree_ + "real", tree_ + "link-dir");
  fs::create_directory_symlink(tree_, tree_ + "real/up");  // a loop through the tree
  fs::create_symlink(tree_ + "loop", tree_ + "loop");      // a link to itself
  fs::create_symlink(tree_ + "missing", tree_ + "dangling");
  fs::create_symlink(tree_ + "real/a.txt", tree_ + "alink.txt");

  Outcome run = Reindex();
  EXPECT_TRUE(run.Completed());
  // alink.txt is a link to a file and is stored under its own name. link-dir and real/up are
  // folder links and are not entered, so no "link-dir/a.txt" or "real/up/..." row appears.
  EXPECT_EQ(Names(), (std::set<std::string>{"alink.txt", "real/a.txt"}));
  EXPECT_EQ(Paths(), (std::set<std::string>{"", "real/"}));
  const std::string log = LogText();
  // The self-link and the dangling link each appear once in the log.
  EXPECT_EQ(CountLines(log, "[" + tree_ + "loop]"), 1);
  EXPECT_EQ(CountLines(log, "[" + tree_ + "dangling]"), 1);
}

TEST_P(WalkTest, OddNamesAreStoredAsTheyAre) {
  const std::vector<std::string> names = {"new\nline.txt", "it's.txt", "quote\"d.txt", "it's dir/in'ner.txt"};
  for (const std::string& n : names) Write(tree_ + n, "odd");
  // Bytes that are not valid UTF-8 in a file name.
  const std::string bad = "bad\xff\xfe.txt";
  Write(tree_ + bad, "odd");

  Outcome run = Reindex();
  EXPECT_TRUE(run.Completed());
  std::set<std::string> expected(names.begin(), names.end());
  if (IsSqlite()) {
    expected.insert(bad);  // any bytes round-trip
  } else {
    EXPECT_EQ(CountLines(LogText(), "not valid UTF-8"), 1);  // the server takes UTF-8 only
  }
  EXPECT_EQ(Names(), expected);

  // The second run has nothing to add or delete, which shows the stored names match the names read
  // from disk byte for byte.
  Outcome again = Reindex();
  EXPECT_EQ(again.added + again.changed + again.deleted, 0);
  EXPECT_EQ(Names(), expected);
}

TEST_P(WalkTest, FilesVanishingDuringTheWalkLeaveASoundIndex) {
  for (int i = 0; i < 300; ++i) Write(tree_ + "v/f" + std::to_string(i) + ".txt", "vanishing words here");
  Write(tree_ + "stay.txt", "stays");
  std::atomic<bool> go{false};
  // The remover waits for `go`, so its deletes race with the walk that starts right after.
  std::thread remover([&] {
    while (!go) std::this_thread::yield();
    // Deletes the odd-numbered files, from 299 down to 1: 150 files, leaving f0, f2 … f298.
    for (int i = 299; i >= 0; i -= 2) fs::remove(tree_ + "v/f" + std::to_string(i) + ".txt");
  });
  go = true;
  Outcome run = Reindex();
  remover.join();
  // The first run only has to finish; the files it met may have vanished while it ran.
  EXPECT_TRUE(run.Completed());

  // The second run brings the index into line with the disk.
  Reindex();
  std::set<std::string> onDisk;
  for (const auto& e : fs::recursive_directory_iterator(tree_))
    if (e.is_regular_file()) onDisk.insert(e.path().string().substr(tree_.size()));
  EXPECT_EQ(Names(), onDisk);
  // 150 even-numbered files plus stay.txt gives 151.
  EXPECT_EQ(onDisk.size(), 151u);
}

TEST_P(WalkTest, FoldersDifferingOnlyInCaseAreTwoFolders) {
  Write(tree_ + "Data/a.txt", "alpha");
  Write(tree_ + "data/b.txt", "beta");
  ASSERT_EQ(Reindex().added, 2);
  EXPECT_EQ(Paths(), (std::set<std::string>{"Data/", "data/"}));

  fs::remove(tree_ + "Data/a.txt");
  Write(tree_ + "Data/c.txt", "gamma");
  // Only Data/ is walked. If folders were matched ignoring case, data/b.txt would be marked too,
  // and then deleted or counted.
  Outcome run = Reindex(false, tree_ + "Data/");
  EXPECT_EQ(run.added, 1);
  EXPECT_EQ(run.deleted, 1);
  EXPECT_EQ(Names(), (std::set<std::string>{"Data/c.txt", "data/b.txt"}));
}

TEST_P(WalkTest, TooBigTextIsIndexedByName) {
  Write(tree_ + "big.txt", std::string(2049 * 1024, 'q'));
  Write(tree_ + "small.txt", "tiny");
  Outcome run = Reindex();
  EXPECT_EQ(run.added, 2);
  EXPECT_EQ(Names(), (std::set<std::string>{"big.txt", "small.txt"}));
  // The oversized file is stored by name only. The word ":toobig" is counted for it instead.
  EXPECT_EQ(Rows()[tree_ + "big.txt"].ftsAppId, 0);
  EXPECT_EQ(FilesWithWord(":toobig"), 1);
  EXPECT_EQ(Rows()[tree_ + "small.txt"].ftsAppId, 100);
}

TEST_P(WalkTest, EveryFileIsIndexedWhateverFollowsItsLastDot) {
  // A leading dot starts a hidden name, not an extension; text after the
  // last dot that is longer than an extension can be is no extension.
  const std::map<std::string, std::string> extOf = {
      {".sudo_as_admin_successful", ""},
      {"README.feature-removal-schedule", ""},
      {"x.abcdefghijklmnopqrstuvw", ""},
      {".bashrc", ""},
      {".hidden.txt", ".txt"},
      {"notes.TXT", ".txt"},
      {"x.abcdefghijklmnopqr", ".abcdefghijklmnopqr"},  // the longest that fits
      {"x.abcdefghijklmnopqrs", ""},
      {"Makefile", ""},
  };
  // Every file gets the same content, so only the name decides the stored extension.
  for (const auto& [name, ext] : extOf) Write(tree_ + name, "plain words");
  Outcome run = Reindex();
  EXPECT_EQ(run.added, static_cast<int>(extOf.size()));
  std::map<std::string, std::string> stored;
  db_.m_arReader.ForEachRow("SELECT F.UriExtText,E.ExtText FROM Uri F,Extension E WHERE F.ExtID=E.ExtID",
                            [&](MAdoRec& r) {
                              stored[r.Get_s(0)] = r.Get_s(1);
                              return true;
                            });
  // Names with no extension are stored with an empty ExtText, and ".TXT" is stored lowercased.
  EXPECT_EQ(stored, extOf);
  // A second walk adds nothing, so each name maps back to its own row.
  EXPECT_EQ(Reindex().added, 0);
}

TEST_P(WalkTest, FoldersThatCouldNotBeWalkedKeepTheirRowsInTheCleaning) {
  Write(tree_ + "nas/share/a.txt", "archive");
  Write(tree_ + "local.txt", "local");
  ASSERT_EQ(Reindex().added, 2);

  // As when the mount does not answer: the walk records it, the cleaning
  // leaves everything below it alone.
  fs::remove_all(tree_ + "nas");
  CMapStrToInt offline(17);
  // Keyed by the folder with its trailing '/'.
  offline.SetAt(tree_ + "nas/", 1);
  Outcome run = Reindex(false, "", nullptr, &offline);
  EXPECT_EQ(run.deleted, 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"local.txt", "nas/share/a.txt"}));

  Outcome later = Reindex();
  // Without the kept entry, a normal run deletes nas/share/a.txt.
  EXPECT_EQ(later.deleted, 1);
}

TEST_P(WalkTest, ACanceledWalkDeletesNothing) {
  Write(tree_ + "a/x.txt", "xenon");
  Write(tree_ + "b/y.txt", "yttrium");
  ASSERT_EQ(Reindex().added, 2);
  fs::remove(tree_ + "a/x.txt");

  CDlgProgress prog;
  prog.SetOutput({2, ProgressOutput::Mode::Never});
  // The trailing arguments of Init5 are not explained here; the test relies only on CanceledByUser
  // turning true after the broadcast.
  ASSERT_TRUE(prog.Init5(1000, true, 17, true, false, false, false));
  ASSERT_TRUE(platform::BroadcastMessage(kMsgExitNow));
  // Waits up to 500 × 10 ms, which is 5 s, for the exit message to set the cancel flag.
  for (int i = 0; i < 500 && !prog.CanceledByUser(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(prog.CanceledByUser());

  Outcome run = Reindex(false, "", &prog);
  EXPECT_EQ(run.result, ffeCanceled);
  // a/x.txt is gone from disk, but a canceled walk deletes nothing.
  EXPECT_EQ(run.deleted, 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"a/x.txt", "b/y.txt"}));
}

TEST_P(WalkTest, NewFoldersTellTheSearchWindowsOnce) {
  platform::MessageLoop window(true);
  ASSERT_TRUE(window.ListensOnBus());
  const uint32_t clearCache = platform::RegisterWindowMessage(kMsgPathsClearCache);
  // Counts clear-cache messages with wParam 1 until the bus has been quiet for 300 ms.
  auto received = [&] {
    platform::Message msg;
    int n = 0;
    while (window.GetMessage(&msg, std::chrono::milliseconds(300)))
      if (msg.id == clearCache && msg.wParam == 1) ++n;
    return n;
  };

  Write(tree_ + "a/x.txt", "xenon");
  Write(tree_ + "b/y.txt", "yttrium");
  Reindex();
  // Two new folders produce one message for the run, not one per folder.
  EXPECT_EQ(received(), 1);
  Reindex();
  EXPECT_EQ(received(), 0);
  fs::remove_all(tree_ + "b");
  Reindex();
  // A run that only removes a folder also sends exactly one message.
  EXPECT_EQ(received(), 1);
}

TEST_P(WalkTest, OneFileAloneIsIndexedOrForgotten) {
  Write(tree_ + "a.txt", "anchovy");
  ASSERT_EQ(Reindex().added, 1);
  Write(tree_ + "b.txt", "barracuda");

  MFileFind finder;
  finder.Init(&db_, &log_);
  finder.ReloadPathMgr(&paths_);
  // ReindexChild needs this start and the query set on the next lines, just as a walk does.
  finder.StartReindex(2048, nullptr, false, false, false);
  CFileFind_Query query;
  query.deleteStale = true;
  finder.SetQuery(query);
  CFileFind_Core core;
  core.processFiles = true;
  core.fileName = "b.txt";
  // Indexes just b.txt in tree_, without walking the folder.
  EXPECT_EQ(finder.ReindexChild(core, tree_, false), ffeDone);
  EXPECT_EQ(finder.Results().added, 1);
  EXPECT_EQ(Names(), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(FilesWithWord("barracuda"), 1);

  fs::remove(tree_ + "a.txt");
  core.fileName = "a.txt";
  // The same call with a name that is gone from disk deletes its row. The counters keep adding up
  // on the same finder.
  EXPECT_EQ(finder.ReindexChild(core, tree_, false), ffeDone);
  EXPECT_EQ(finder.Results().deleted, 1);
  EXPECT_EQ(Names(), std::set<std::string>{"b.txt"});
}

TEST_P(WalkTest, FoldersNoLongerIndexedAreDeletedBelowARoot) {
  Write(tree_ + "x.txt", "xerus");
  Write(tree_ + "sub/y.txt", "yapok");
  Write(tree_ + "sub/inner/z.txt", "zorilla");
  ASSERT_EQ(Reindex().added, 3);

  // The omit is added after indexing, so sub/ and sub/inner/ are now covered by it.
  Exec("INSERT INTO SettingPathOmit(IdxPath) VALUES('sub')");
  MFileFind finder;
  finder.Init(&db_, &log_);
  finder.ReloadPathMgr(&paths_);
  // No walk takes place: only rows in folders now omitted below the root are deleted.
  EXPECT_TRUE(finder.DeleteIndex_ByPath(tree_));
  EXPECT_EQ(finder.Results().deleted, 2);
  EXPECT_EQ(Names(), std::set<std::string>{"x.txt"});
  // The Path rows of the two omitted folders go as well; the root keeps its own.
  EXPECT_EQ(Paths(), std::set<std::string>{""});
}

// Each TEST_P above runs once per engine, so IsSqlite() picks the engine-specific checks.
LW_BOTH_ENGINES(WalkTest);

}  // namespace
