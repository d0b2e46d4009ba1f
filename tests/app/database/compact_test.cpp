// The compaction on both engines: orphan cleaning, the fresh copy of the
// embedded file, the optimiser statistics with their history row and the
// statistics texts; the failures of the file compaction; the exit message
// and the progress window of the caller.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "common/TestDb.h"
#include "database/CompactDb.h"
#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "common/TestSupport.h"
#include "progress/DlgProgress.h"
#include "services/AppSettings.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"

namespace {

namespace fs = std::filesystem;

// Sizes of the populated index. Deleting every other file removes 400 / 2 = 200 files and leaves
// 200 × 30 = 6000 orphan count rows. Each file claims 5000 KB, which is what the size statistic is
// checked against.
constexpr int kFiles = 400;
constexpr int kWordsPerFile = 30;
constexpr int kSizeKbPerFile = 5000;

// Returns the inode number, or 0 when stat fails. Comparing it before and after a compaction tells
// whether a new file took the old one's place or the same file stayed.
uint64_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Positions of `parts` in `text`, each after the one before; the first that
// is missing or out of order, or "" when all are there in order.
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& parts) {
  // at moves past each match, so a part found only before the previous match counts as missing;
  // e.g. parts {"B","A"} in "AB" return "A".
  size_t at = 0;
  for (const std::string& p : parts) {
    size_t found = text.find(p, at);
    if (found == std::string::npos) return p;
    at = found + p.size();
  }
  return "";
}

// The other instances are not waited for.
const CompactOptions kNoWait{.waitMs = 0};

// Open must run first, because App, Int, Setting, Log and the population helpers all use the
// registry store, log and connection it sets up. Both the engine-parameterised fixture and the
// embedded-file fixture mix this in.
class CompactBase {
 protected:
  // The log gets its registry store before Init, and the connection gets the log before it opens,
  // so opening and schema creation are logged. CreateIfEmpty must report "OK" or the fixture fails
  // fatally.
  void Open(const std::string& folder, const std::string& conn) {
    dbPath_ = folder;
    conn_ = conn;
    registry_ = std::make_unique<platform::RegistryStore>(folder + "registry");
    log_.UseRegistry(registry_.get());
    log_.Init(folder + "Logs/", folder, "LookwiseTest");
    db_.SetLogMgr(&log_);
    ASSERT_TRUE(db_.OpenConn(conn)) << db_.LastStatus().message();
    ASSERT_EQ(schemascript::CreateIfEmpty(db_).ToString(), "OK");
  }

  // dbPath_ is copied into the settings on each call so the compaction sees the folder chosen in
  // Open. The returned services point at this fixture's members, which must outlive any CDbCompact
  // built from them.
  AppServices App() {
    settings_.dbPath = dbPath_;
    AppServices app;
    app.db = &db_;
    app.log = &log_;
    app.settings = &settings_;
    return app;
  }

  // For the server engine the tests expect this file not to exist.
  std::string DbFile() const { return dbPath_ + "LwFs40.sdf"; }

  int Int(const std::string& sql) {
    // -99 comes back when the query fails, next to the failed expectation, so a broken query
    // cannot pass for a count of 0.
    int v = -99;
    EXPECT_TRUE(db_.QueryOneInt(sql, v, Report::kSilent)) << sql;
    return v;
  }
  std::string Setting(int id) {
    std::string v;
    EXPECT_TRUE(db_.QueryOneString(StrFormat("SELECT Value FROM SysSetting WHERE SettingID=%d", id), v, Report::kSilent));
    return v;
  }
  std::string Log() {
    // The flush makes lines just written by the compaction reach the file; the whole log is
    // returned, not only the new part.
    log_.Flush();
    return testdb::ReadFile(log_.GetLogFile());
  }

  // kFiles files of one folder, each with kWordsPerFile counts spread over
  // ten partitions; returns their FileIDs.
  std::vector<int> Populate() {
    EXPECT_TRUE(db_.Exec_NoRowCt("INSERT INTO Path(Path) VALUES('/data/docs/')"));
    // The schema starts empty, so the single Path row's ID is read back without a WHERE.
    int pathId = Int("SELECT PathID FROM Path");
    EXPECT_TRUE(db_.BeginTrans());
    // Makes 60 words whose first letter cycles a..j. That letter picks the ftsWordCount_ partition
    // for the word's counts; e.g. w=13 gives "dword13", stored in ftsWordCount_d.
    for (int w = 0; w < kWordsPerFile * 2; ++w)
      EXPECT_TRUE(db_.Exec_NoRowCt(StrFormat("INSERT INTO FtsWord(WordText) VALUES('%cword%d')", 'a' + w % 10, w)));
    // IdxWords_SumCt runs 10..16 by f % 7. Statistic 1000 is later compared with its sum over the
    // kept files.
    for (int f = 0; f < kFiles; ++f)
      EXPECT_TRUE(db_.Exec_NoRowCt(StrFormat(
          "INSERT INTO Uri(PathID,UriExtText,ExtID,SizeBytes,SizeKB,Modified,ModN,IdxWords_SumCt,"
          "IdxWords_Distinct,FtsAppID,ExternalID) VALUES(%d,'file%d.txt',1,%d,%d,'1/2/2024  3:04:05 PM',0,%d,%d,100,0)",
          pathId, f, kSizeKbPerFile * 1024, kSizeKbPerFile, 10 + f % 7, kWordsPerFile)));
    std::vector<int> ids;
    MAdoRec set;
    EXPECT_TRUE(db_.Query("SELECT FileID FROM Uri ORDER BY FileID", set));
    for (; !set.IsEOF(); set.GoNext()) ids.push_back(set.Get_i(0));
    set.Close();
    MAdoRec words;
    EXPECT_TRUE(db_.Query("SELECT WordID,WordText FROM FtsWord ORDER BY WordID", words));
    std::vector<std::pair<int, char>> wordIds;
    // Pairs each WordID with the first letter of its text, which is its partition.
    for (; !words.IsEOF(); words.GoNext()) wordIds.push_back({words.Get_i(0), words.Get_s(1)[0]});
    words.Close();
    for (size_t f = 0; f < ids.size(); ++f)
      for (int w = 0; w < kWordsPerFile; ++w) {
        // File f takes 30 consecutive words starting at index f, wrapping round the 60 words. So
        // each file adds exactly kWordsPerFile rows, spread over all ten partitions; e.g. f=45,
        // w=20 picks word index 5.
        auto [wordId, part] = wordIds[(f + w) % wordIds.size()];
        EXPECT_TRUE(db_.Exec_NoRowCt(StrFormat("INSERT INTO ftsWordCount_%c(WordID,FileID,UseCt) VALUES(%d,%d,%d)",
                                               part, wordId, ids[f], 1 + w % 3)));
      }
    EXPECT_TRUE(db_.CommitTrans());
    return ids;
  }

  // Deletes the Uri rows of every other file, as a reindex does when the
  // files are gone; their counts stay behind as orphans.
  int DeleteEveryOtherFile(const std::vector<int>& ids) {
    int deleted = 0;
    // Deletes indexes 0, 2, 4, …, which is 200 of the 400 files. Only Uri is touched, so their
    // count rows remain.
    for (size_t i = 0; i < ids.size(); i += 2) {
      db_.Prep_Set(ids[i]);
      EXPECT_TRUE(db_.Exec_NoRowCt("DELETE FROM Uri WHERE FileID=?"));
      ++deleted;
    }
    return deleted;
  }

  int CountRows() {
    int total = 0;
    // The ten partition tables are ftsWordCount_a through ftsWordCount_j.
    for (const char* p = "abcdefghij"; *p; ++p) total += Int(StrFormat("SELECT COUNT(*) FROM ftsWordCount_%c", *p));
    return total;
  }
  int OrphanRows() {
    int total = 0;
    // A count row is an orphan when the LEFT JOIN finds no Uri row with its FileID.
    for (const char* p = "abcdefghij"; *p; ++p)
      total += Int(StrFormat("SELECT COUNT(*) FROM ftsWordCount_%c w LEFT JOIN Uri u ON u.FileID=w.FileID "
                             "WHERE u.FileID IS NULL",
                             *p));
    return total;
  }

  std::string dbPath_, conn_;
  CAppSettings settings_;
  std::unique_ptr<platform::RegistryStore> registry_;
  CLogMgr log_;
  MAdoDb db_;
};

// Runs once per engine. The embedded engine opens a real LwFs40.sdf in the temporary home so the
// file compaction has a file to replace; the server uses the engine's own connection.
class CompactTest : public testdb::EngineTest, public CompactBase {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Engine setup may have failed fatally; then nothing is opened and the test body is skipped.
    if (HasFatalFailure()) return;
    const std::string folder = home_->Lookwise();
    Open(folder, IsSqlite() ? "Provider=SQLite;Data Source=" + folder + "LwFs40.sdf" : Conn());
  }
  void TearDown() override {
    db_.Close();
    EngineTest::TearDown();
  }
};

TEST_P(CompactTest, CleansCompactsAndCountsAfterFilesWereDeleted) {
  const std::vector<int> ids = Populate();
  const int deleted = DeleteEveryOtherFile(ids);
  // kept is the row count the cleaning must leave, all rows minus the 6000 orphans.
  const int orphans = deleted * kWordsPerFile;
  const int kept = CountRows() - orphans;
  ASSERT_EQ(OrphanRows(), orphans);
  int keptWords = 0;
  ASSERT_TRUE(db_.QueryOneInt("SELECT SUM(IdxWords_SumCt) FROM Uri", keptWords));

  // The size the file had with everything in it, write-ahead log folded in.
  int64_t sizeBefore = 0;
  const uint64_t inodeBefore = Inode(DbFile());
  // Closing and reopening folds the write-ahead log into the main file, so its size covers
  // everything. The unusual permissions are set to check that the fresh file takes them over.
  if (IsSqlite()) {
    db_.CloseConn();
    ASSERT_TRUE(db_.OpenConn(conn_));
    sizeBefore = fs::file_size(DbFile());
    fs::permissions(DbFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }

  // The listener joins the bus before the compaction starts, so the exit message it broadcasts can
  // be caught.
  platform::MessageLoop listener(true);
  ASSERT_TRUE(listener.ListensOnBus());
  platform::MessageBoxRecorder boxes;
  CDbCompact compact(App(), kNoWait);
  ASSERT_EQ(compact.Compact(nullptr, true, false), 1);

  // Every other process was asked to close its windows.
  platform::Message msg;
  ASSERT_TRUE(listener.GetMessage(&msg, std::chrono::milliseconds(2000)));
  EXPECT_EQ(msg.id, platform::RegisterWindowMessage("5.6LOOKWISE-EXIT-NOW"));

  // The connection is back, without the orphans and with every kept row.
  ASSERT_TRUE(db_.IsOpen());
  EXPECT_EQ(OrphanRows(), 0);
  EXPECT_EQ(CountRows(), kept);
  EXPECT_EQ(compact.RowsRemoved(), orphans);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri"), kFiles - deleted);

  // The statistics texts.
  EXPECT_EQ(Setting(1000), CFormatNumeric::Format_i(keptWords));
  EXPECT_EQ(Setting(1001), std::to_string(Int("SELECT COUNT(*) FROM FtsWord")));
  // The expectation follows integer division: 200 × 5000 = 1,000,000, /1024 truncates to 976, then
  // ×1024 gives 999,424, passed to SmartSize.
  EXPECT_EQ(Setting(1003), CFormatNumeric::SmartSize(double((kFiles - deleted) * kSizeKbPerFile / 1024) * 1024));
  EXPECT_EQ(Setting(1005), std::to_string(Int("SELECT COUNT(*) FROM Extension")));
  EXPECT_EQ(Setting(1006), std::to_string(Int("SELECT COUNT(*) FROM FtsExt")));
  EXPECT_EQ(Setting(1007), "1");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexInfo WHERE LastStatsCalculate IS NOT NULL"), 1);

  const std::string log = Log();
  const std::string statsRow = "SELECT COUNT(*) FROM IndexHistory WHERE Result='SQLCE UPDATE STATISTICS successful'";
  if (IsSqlite()) {
    // A fresh file took the place of the old one, smaller by the orphans.
    EXPECT_NE(Inode(DbFile()), inodeBefore);
    EXPECT_LT(int64_t(fs::file_size(DbFile())), sizeBefore);
    EXPECT_FALSE(fs::exists(DbFile() + ".tmp"));
    EXPECT_EQ(fs::status(DbFile()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Int(statsRow), 1);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory WHERE RootDirectory='' AND CtFilesAdded=0 AND "
                  "DiagText LIKE '  Update stats complete (Dur=%'"),
              1);
    // Only the success box is shown here. The server run first shows a box saying only the
    // embedded database can be compacted.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
  } else {
    // The server is not compacted and keeps its own statistics.
    EXPECT_FALSE(fs::exists(DbFile()));
    EXPECT_EQ(Int(statsRow), 0);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, "This version of Lookwise can only Compact a SQLCE database");
  }
  EXPECT_EQ(boxes.Boxes().back().text, "Compact Database successfully completed.");

  // ")" after DeleteCt makes the count match whole, so e.g. "DeleteCt=600)" would not match a log
  // saying 6000.
  std::vector<std::string> lines = {"Compact Start", "  Waiting for exclusive DB access",
                                    "  *** Phase 1: Cleaning ***",
                                    StrFormat("DeleteCt=%d)", orphans), "  *** Phase 2: Compacting ***"};
  if (IsSqlite()) {
    // Only the embedded engine compacts, from the file into its .tmp copy, and logs update-stats
    // lines.
    lines.insert(lines.end(), {"  CompactSQLCE(Data Source=\"" + DbFile() + "\",Data Source=\"" + DbFile() + ".tmp\")",
                               " Success", "  CompactSQLCE Complete (Dur="});
  }
  lines.insert(lines.end(), {"  *** Phase 3: Updating Stats ***"});
  if (IsSqlite()) lines.insert(lines.end(), {"  Update stats: ", "  Update stats complete (Dur="});
  // The summary line uses the object's own NewSize and SizeReduction texts, so only the row
  // reduction is checked against a computed number.
  lines.insert(lines.end(), {"  *** Phase 4: Updating Counts ***", "  Scanning Words...", "  Scanning Key Words...",
                             "  Scanning Extensions...", "  Scanning Data...",
                             StrFormat("Compact Complete (New size: %s, Size reduction: %s, Row reduction: %d)",
                                       compact.NewSize().c_str(), compact.SizeReduction().c_str(), orphans)});
  EXPECT_EQ(MissingInOrder(log, lines), "") << log;
}

TEST_P(CompactTest, SkipCleaningLeavesOrphansAndTexts) {
  const std::vector<int> ids = Populate();
  const int orphans = DeleteEveryOtherFile(ids) * kWordsPerFile;
  CDbCompact compact(App(), kNoWait);
  ASSERT_EQ(compact.Compact(nullptr, false, true), 1);

  EXPECT_EQ(OrphanRows(), orphans);
  EXPECT_EQ(compact.RowsRemoved(), 0);
  // In this run Phase 4 is not logged, every statistics text stays "0", no statistics time is
  // recorded, and the orphans stay.
  for (int id : {1000, 1001, 1003, 1005, 1006, 1007}) EXPECT_EQ(Setting(id), "0") << id;
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexInfo WHERE LastStatsCalculate IS NOT NULL"), 0);
  const std::string log = Log();
  EXPECT_EQ(MissingInOrder(log, {"  *** Phase 1: Cleaning ***", "  <skipped>", "  *** Phase 2: Compacting ***",
                                 "  *** Phase 3: Updating Stats ***", "Row reduction: 0)"}),
            "");
  EXPECT_EQ(log.find("Phase 4"), std::string::npos);
}

// The caller's window is open while the exit message goes out; it must
// come through working, not closed as if the user had asked to leave.
TEST_P(CompactTest, CallersProgressWindowSurvivesTheExitMessage) {
  Populate();
  // A live window passed as the caller's progress. After the compaction it must report neither
  // cancel nor exit and must still display text.
  CDlgProgress prog;
  ASSERT_TRUE(prog.Init5(1000, true, -1, false, false, false, false));
  CDbCompact compact(App(), kNoWait);
  ASSERT_EQ(compact.Compact(&prog, false, false), 1);
  EXPECT_FALSE(prog.CanceledByUser());
  EXPECT_FALSE(prog.ExitNow());
  EXPECT_TRUE(prog.Display("still shown"));
}

TEST_P(CompactTest, WithoutLogOrDatabaseNothingRuns) {
  // Either missing service makes Compact return 0 before "Compact Start" is logged. Only the
  // missing database can be written to the log.
  AppServices noLog = App();
  noLog.log = nullptr;
  EXPECT_EQ(CDbCompact(noLog, kNoWait).Compact(nullptr, false, false), 0);
  AppServices noDb = App();
  noDb.db = nullptr;
  EXPECT_EQ(CDbCompact(noDb, kNoWait).Compact(nullptr, false, false), 0);
  EXPECT_NE(Log().find("Compact failed to start: m_pDatabase not set."), std::string::npos);
  EXPECT_EQ(Log().find("Compact Start"), std::string::npos);
}

LW_BOTH_ENGINES(CompactTest);

// The embedded file alone.
class CompactFileTest : public ::testing::Test, public CompactBase {
 protected:
  void SetUp() override {
    Open(home_.Lookwise(), "Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf");
    // If Open failed fatally, Populate is not run.
    if (HasFatalFailure()) return;
    Populate();
  }
  void TearDown() override { db_.Close(); }

  testdb::TempHome home_;
};

TEST_F(CompactFileTest, FailuresLeaveTheFileInPlace) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string logged;  // in the log
    bool boxShown;       // the failure is shown as well
  };
  // Each case expects CompactSQLCE to fail while the file keeps its inode and all 400 rows.
  const std::string file = DbFile();
  const std::string temp = file + ".tmp";
  MAdoDb other;
  const Case cases[] = {
      {"leftover copy that cannot be deleted",
       [&] {
         // A directory with a file inside sits at the temp path, so removing the leftover copy
         // fails.
         fs::create_directories(temp);
         std::ofstream(temp + "/x") << "x";
       },
       "> Aborted, failed: DeleteFile(" + temp + ")", false},
      {"file open in another connection",
       [&] { ASSERT_TRUE(other.OpenConn(conn_)); },
       " failure=Database is in-use and cannot be compacted.  Manually close Lookwise VozuDidediv and search "
       "screens before trying again.\r\n\r\n(Database=" + file + ")",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closing this fixture's connection leaves the case's arrangement as the only thing holding
    // the file.
    db_.CloseConn();
    c.arrange();
    const uint64_t inode = Inode(file);
    platform::MessageBoxRecorder boxes;
    CDbCompact compact(App(), kNoWait);
    EXPECT_FALSE(compact.CompactSQLCE(nullptr, false, true));
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    EXPECT_EQ(boxes.Boxes().size(), c.boxShown ? 1u : 0u);
    EXPECT_EQ(Inode(file), inode);
    // Undoes the arrangement and reopens, so each case starts from the same file.
    other.Close();
    fs::remove_all(temp);
    ASSERT_TRUE(db_.OpenConn(conn_));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri"), kFiles);
  }
}

TEST_F(CompactFileTest, NotADatabaseAndMissingFileAreReported) {
  db_.CloseConn();
  const std::string file = DbFile();
  // The file is overwritten with text and its -wal and -shm files removed, so only the text is
  // read. SQLite reports result code 26 for it.
  std::ofstream(file, std::ios::trunc) << "this is not a database file, only some text in its place";
  fs::remove(file + "-wal");
  fs::remove(file + "-shm");
  CDbCompact compact(App(), kNoWait);
  EXPECT_FALSE(compact.CompactSQLCE(nullptr, true, false));
  EXPECT_NE(Log().find(" failure=26 file is not a database"), std::string::npos) << Log();

  // A connection file that names another database still compacts
  // "LwFs40.sdf", and one that is missing is not made up.
  fs::remove(file);
  // With the file gone, CompactFile must fail without creating one, and its message names the
  // path.
  const util::Status missing = compact.CompactFile(nullptr, true, false);
  EXPECT_FALSE(missing.ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(missing.message().find("(Database=" + file + ")"), std::string::npos);
}

// A folder this user cannot write: the copy cannot be made next to the
// file. Run as another user when the tests run as root, who may write
// anywhere.
TEST_F(CompactFileTest, UnwritableFolderIsReportedAndTheFileStays) {
  db_.CloseConn();
  const std::string file = DbFile();
  const uint64_t inode = Inode(file);
  const bool root = geteuid() == 0;
  // Root is not held back by mode bits, so the child drops to uid and gid 65534. The home is made
  // traversable and the database files world-writable so that identity can still open them.
  if (root) {
    chmod(home_.Dir().c_str(), 0711);
    chmod(file.c_str(), 0666);
    for (const char* side : {"-wal", "-shm"}) chmod((file + side).c_str(), 0666);
  }
  // Read and execute only: no new file, such as the .tmp copy, can be created in the folder, but
  // the existing file can still be opened.
  chmod(dbPath_.c_str(), 0555);
  // A child process keeps the identity change out of the test process. Exit 3 means the drop
  // failed, 1 means an unexpected success, and 0 means the expected failure with its message sent.
  testsupport::Child child([&](const testsupport::Child::Channel& io) {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    AppServices app = App();
    app.log = nullptr;
    CDbCompact compact(app, kNoWait);
    const util::Status status = compact.CompactFile(nullptr, false, false);
    io.Send(status.message());
    return status.ok() ? 1 : 0;
  });
  const std::string error = child.ReadAll();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(error.empty());
  // Write permission is restored before reopening and checking that the file and rows stayed.
  chmod(dbPath_.c_str(), 0755);
  EXPECT_EQ(Inode(file), inode);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  ASSERT_TRUE(db_.OpenConn(conn_));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri"), kFiles);
}

TEST_F(CompactFileTest, StatisticsFollowTheTablesThatChanged) {
  CDbCompact compact(App(), kNoWait);
  // A forced run returns a summary starting "  Update stats complete (Dur=" and writes one history
  // row.
  const std::string forced = compact.UpdateStatistics(nullptr, true, false);
  EXPECT_EQ(forced.rfind("  Update stats complete (Dur=", 0), 0u) << forced;
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory WHERE Result='SQLCE UPDATE STATISTICS successful'"), 1);

  // Nothing changed since: a quiet run says nothing and adds no row.
  EXPECT_EQ(compact.UpdateStatistics(nullptr, false, true), "");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory"), 1);

  // New files: the indexes of Uri are analysed again, those of Path not.
  Log();
  const size_t seen = Log().size();
  // Only Uri changes, so its three indexes are analysed ("Update Ct=3") and Path's index is not.
  ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO Uri(PathID,UriExtText,ExtID,SizeKB) VALUES(1,'new.txt',1,1)"));
  const std::string summary = compact.UpdateStatistics(nullptr, false, true);
  EXPECT_NE(summary.find("Update Ct=3)"), std::string::npos) << summary;
  const std::string log = Log().substr(seen);
  for (const char* idx : {"IDX_Uri_UriExtText", "IDX_Uri_ExtID", "IDX_Uri_PathID"})
    EXPECT_NE(log.find(std::string("  Update stats: ") + idx), std::string::npos) << idx;
  EXPECT_EQ(log.find("  Update stats: UDX_Path_Path"), std::string::npos);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory"), 2);
}

TEST_F(CompactFileTest, MonitorIsStoppedAndStartedAgainAroundTheCopy) {
  // A stand-in for the program that notes how it was started.
  const std::string marker = home_.Dir() + "started.txt";
  // The program's path contains a space, so starting it must keep the path whole.
  const std::string program = home_.Dir() + "Look wise/Lookwise56";
  fs::create_directories(home_.Dir() + "Look wise");
  // The script writes its arguments to a .part file and renames it, so the polling below never
  // reads a half-written marker.
  std::ofstream(program) << "#!/bin/sh\necho \"$@\" > '" << marker << ".part' && mv '" << marker << ".part' '" << marker
                          << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  AppServices app = App();
  settings_.autoIndex = true;
  app.programFile = program;
  platform::MessageBoxRecorder boxes;
  bool reopened = false;
  EXPECT_TRUE(CDbCompact(app, kNoWait).CompactFileReopen(nullptr, false, true, &reopened).ok());
  EXPECT_TRUE(reopened);
  // Polls up to 500 × 10 ms = 5 s for the started program to write its marker.
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) usleep(10000);
  EXPECT_EQ(testdb::ReadFile(marker), "/AutoIndex\n");

  // The installer's trial never touches the monitor: a program that cannot
  // be started would be logged.
  app.programFile = home_.Dir() + "missing/Lookwise56";
  EXPECT_TRUE(CDbCompact(app, kNoWait).CompactFileReopen(nullptr, true, true, &reopened).ok());
  EXPECT_EQ(Log().find("cannot start"), std::string::npos);
  // The same missing program with the second argument false: now the failed start is logged with
  // its path and /AutoIndex.
  EXPECT_TRUE(CDbCompact(app, kNoWait).CompactFileReopen(nullptr, false, true, &reopened).ok());
  EXPECT_NE(Log().find("  CompactSQLCE cannot start " + app.programFile + " /AutoIndex"), std::string::npos);

  // A compaction that gives up still brings the monitor back.
  fs::remove(marker);
  app.programFile = program;
  // A directory in place of the .tmp copy makes the compaction give up. The monitor is still
  // restarted and all 400 rows remain.
  fs::create_directories(home_.Lookwise() + "LwFs40.sdf.tmp/x");
  EXPECT_FALSE(CDbCompact(app, kNoWait).CompactFileReopen(nullptr, false, true, &reopened).ok());
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) usleep(10000);
  EXPECT_EQ(testdb::ReadFile(marker), "/AutoIndex\n");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri"), kFiles);
}

}  // namespace
