// The set-up roles of the real program, run as processes on a fresh data
// folder with its embedded index: "/Install" end to end and refused while
// another install runs, "/PatchComplete", "/RegSqlCe", and an index of the
// oldest layout upgraded by an ordinary start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OldLayout.h"
#include "common/RunProgram.h"
#include "common/TestDb.h"
#include "database/DbConnection.h"
#include "db/AdoDb.h"
#include "platform/NamedLock.h"
#include "util/ProgramNames.h"

namespace fs = std::filesystem;

namespace {

using testprog::Outcome;

// Drives the real program as a separate process on a temporary home and inspects the program
// folder's default index file afterwards.
class InstallProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two files in two folders, so a full index of the tree finds exactly 2.
    tree_ = home_.Dir() + "tree/";
    fs::create_directories(tree_ + "sub");
    std::ofstream(tree_ + "a.txt") << "alpha bravo";
    std::ofstream(tree_ + "sub/b.txt") << "charlie";
  }
  // Closes the test's connection so none outlives the test.
  void TearDown() override { db_.Close(); }

  Outcome Start(const std::vector<std::string>& args) {
    // The test's connection is closed before every run, so the program is not working on a file
    // this process still holds open.
    db_.Close();
    return testprog::RunLookwise(args, home_.Dir());
  }

  // Opens the default index file lazily, which lets each check after a run reconnect to what the
  // program left.
  MAdoDb& Db() {
    if (!db_.IsOpen()) {
      EXPECT_TRUE(db_.OpenConn("Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf"));
    }
    return db_;
  }
  int Int(const std::string& sql) {
    int v = -99;
    // Silent reporting keeps a failed query from raising a box. The value -99 then signals the
    // failure in the comparison.
    EXPECT_TRUE(Db().QueryOneInt(sql, v, Report::kSilent)) << sql << ": " << Db().LastStatus().message();
    return v;
  }
  // A new index whose paths exclude "/" and include the tree only.
  void NewIndex() {
    CDbConnection connection(home_.Lookwise());
    ASSERT_TRUE(connection.ReadConnectionSettings());
    // The settings read and the open create the default index, which takes the path rows below.
    ASSERT_TRUE(connection.OpenDatabase(db_, false)) << db_.LastStatus().message();
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/',0)"));
    // Binds the tree path as the parameter for the next statement's "?".
    db_.Prep_Set_s(255, tree_);
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES(?,1)"));
    db_.Close();
  }
  // The log of the last run.
  std::string LastLog() {
    fs::path newest;
    // The log with the latest write time counts as the last run's.
    for (const auto& e : fs::directory_iterator(home_.Lookwise() + "Logs"))
      if (newest.empty() || fs::last_write_time(e) > fs::last_write_time(newest)) newest = e.path();
    return testdb::ReadFile(newest);
  }
  // Each line is searched only after the end of the previous match. For example, "PostInstall
  // Start" then "PostInstall complete" must occur in that order, and one piece of text cannot
  // match two lines. The first line not found is reported through missing.
  static bool InOrder(const std::string& log, const std::vector<std::string>& lines, std::string* missing) {
    size_t from = 0;
    for (const std::string& line : lines) {
      const size_t at = log.find(line, from);
      if (at == std::string::npos) {
        *missing = line;
        return false;
      }
      from = at + line.size();
    }
    return true;
  }

  testdb::TempHome home_;
  std::string tree_;
  MAdoDb db_;
};

TEST_F(InstallProcess, InstallRunsEndToEndAndASecondOneIsRefused) {
  NewIndex();
  Outcome run = Start({"/Install"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::string missing;
  EXPECT_TRUE(InOrder(LastLog(),
                      {"PreInstall Start", "PreInstall Complete", "Settings.DbLoad_IndexPaths...", "ShellIntFunc...",
                       "ReindexDb...", "DbUpdate_IndexInfo...", "Compact Start", "PostInstall Start",
                       "PostInstall complete", "DbUpdate_FtsWordUsage..."},
                      &missing))
      << missing << "\n" << LastLog();
  // Both tree files are in the index, under paths that start with the tree.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri U JOIN Path P ON P.PathID=U.PathID WHERE P.Path LIKE '" + tree_ + "%'"), 2);
  EXPECT_EQ(Int("SELECT Value FROM SysSetting WHERE SettingID=14"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory WHERE Result='Indexing Successfully Completed'"), 1);
  // The stored exclusion of "/" survives the install unchanged.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SettingPath WHERE IdxPath='/' AND IncludeFiles=0"), 1);

  // While another process holds the install lock, an install is refused
  // and leaves the index alone.
  auto lock = platform::NamedLock::TryTake(kInstallLock);
  ASSERT_TRUE(lock);
  run = Start({"/Install"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("Lookwise 5.6 Error: Install CreateLock encountered.  Please report this error"),
            std::string::npos)
      << run.err;
  // Still one completed indexing, so the refused install recorded nothing.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory WHERE Result='Indexing Successfully Completed'"), 1);
}

TEST_F(InstallProcess, RegSqlCeAndPatchComplete) {
  NewIndex();
  Outcome run = Start({"/RegSqlCe"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(LastLog().find("RegSqlCe: the database opens and can be compacted"), std::string::npos) << LastLog();

  run = Start({"/PatchComplete"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The program starts again afterwards and writes a log of its own; the
  // pass is in one of them.
  std::string logs;
  // The pass's lines are searched across the concatenation of every log file.
  for (const auto& e : fs::directory_iterator(home_.Lookwise() + "Logs")) logs += testdb::ReadFile(e.path());
  std::string missing;
  EXPECT_TRUE(InOrder(logs, {"Patch_2 Start", "PostInstall Start", "PostInstall complete", "Patch_2 Complete (Dur="},
                      &missing))
      << missing << "\n" << logs;
  EXPECT_EQ(Int("SELECT Value FROM SysSetting WHERE SettingID=14"), 1);
}

TEST_F(InstallProcess, AnOrdinaryStartUpgradesTheOldestLayout) {
  {
    MAdoDb& db = Db();
    std::string failed;
    // The index is built in the oldest layout, with its shipped rows, one indexed file and one
    // word, before the program ever opens it.
    ASSERT_TRUE(oldlayout::Run(db, oldlayout::Version13({true}), &failed)) << failed;
    ASSERT_TRUE(oldlayout::Run(db, oldlayout::ShippedRows(), &failed)) << failed;
    ASSERT_TRUE(oldlayout::Run(db,
                               {"INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/',0)",
                                "INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('" + tree_ + "',1)",
                                "INSERT INTO Path(Path) VALUES('" + tree_ + "')",
                                "INSERT INTO Uri(PathID,Uri,ExtText,ExtID,SizeBytes,SizeKB,Modified,IdxWords_SumCt,"
                                "FtsAppID) VALUES(1,'a','.txt',1,11,1,'1/02/2020  3:04:05PM',2,100)",
                                "INSERT INTO FtsWord(WordText) VALUES('alpha')",
                                "INSERT INTO FtsWordCount(WordID,FileID,UseCt) VALUES(1,1,1)"},
                               &failed))
        << failed;
  }
  Outcome run = Start({"/Paths"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(tree_), std::string::npos) << run.out;
  std::string missing;
  EXPECT_TRUE(InOrder(LastLog(),
                      {"PreInstall Start", "Patch_1 Start", "  *** Applying Patch 1.14 ***",
                       "  *** Applying Patch 1.32 ***", "Patch_1 Complete", "PostInstall complete"},
                      &missing))
      << missing << "\n" << LastLog();
  EXPECT_EQ(Int("SELECT DbVersion FROM IndexInfo"), 32);
  // The file row and its word count are carried into the upgraded tables.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri WHERE UriExtText='a.txt'"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_a"), 1);

  // The next start finds the current layout: nothing to patch, so nothing
  // to log and no log file of its own.
  auto logCount = [&] {
    // Counts the files in the log folder.
    return std::distance(fs::directory_iterator(home_.Lookwise() + "Logs"), fs::directory_iterator());
  };
  const auto logs = logCount();
  run = Start({"/Paths"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(logCount(), logs) << LastLog();
}

// An empty server database met by a start without a terminal gets the install question answered
// No. The program still exits with 0.
TEST_F(InstallProcess, AnEmptyServerDatabaseIsNotInstalledWithoutATerminal) {
  testdb::ScratchDb server(testdb::Engine::kPostgres, home_.Dir());
  ASSERT_EQ(server.Error(), "");
  std::ofstream(home_.Lookwise() + "Lookwise.udl") << server.ConnString() << "\n";

  // Started the way a desktop launcher or a script starts it: no terminal.
  Outcome run = Start({});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("Initialize MSSQL Database (" + server.Name() + ")?"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(no terminal: answered No)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("To initialise and index it, run \"Lookwise56 /Install\""), std::string::npos) << run.err;
  EXPECT_NE(LastLog().find("CheckEmptyServerDatabase() The empty database " + server.Name() + " was not initialised"),
            std::string::npos)
      << LastLog();

  // Nothing was installed or indexed, and nothing recorded: the question
  // comes again on a start that can ask it.
  MAdoDb db;
  ASSERT_TRUE(db.OpenConn(server.ConnString())) << db.LastStatus().message();
  int value = -1;
  ASSERT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM Uri", value, Report::kSilent));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM IndexHistory", value, Report::kSilent));
  EXPECT_EQ(value, 0);
  std::string setting;
  // The result is not checked. A missing row leaves setting empty, which atoi reads as 0, so that
  // case passes too.
  db.QueryOneString("SELECT Value FROM SysSetting WHERE SettingID=14", setting, Report::kSilent);
  EXPECT_LE(std::atoi(setting.c_str()), 0) << setting;
  // The install lock was never taken, or was released.
  EXPECT_FALSE(platform::NamedLock::IsHeld(kInstallLock));
}

}  // namespace
