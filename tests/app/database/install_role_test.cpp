// The install, PatchComplete and RegSqlCe roles and the question for an
// empty server database, run in this process on both engines against a
// real database and a small tree of files. The index paths exclude "/" and
// include the tree, so the install's full index stays inside it.
#include <filesystem>
#include <fstream>

#include "InstallFixture.h"
#include "database/DbConnection.h"
#include "database/InstallCatalog.h"
#include "database/InstallRole.h"
#include "db/SchemaScript.h"
#include "db/Schema.h"
#include "db/SysSettings.h"
#include "paths/PathMgr.h"

namespace {

using installtest::InstallTest;
namespace ic = installcatalog;

// The install lock, counted; the indexing lock is always free here.
class CountingLocks : public AppLocks {
 public:
  // Keeps a reference to the fixture's call map, so the map must outlive the locks. The fixture
  // declares calls_ before locks_ for this reason.
  explicit CountingLocks(std::map<std::string, int>& calls) : calls_(calls) {}
  bool TakeIndexing() override { return true; }
  void ReleaseIndexing() override {}
  // The count after the increment is at least 1, so taking the install lock always succeeds here,
  // and each attempt is counted.
  bool CreateInstall() override { return ++calls_["lock"] > 0; }
  void ReleaseInstall() override { ++calls_["unlock"]; }

 private:
  std::map<std::string, int>& calls_;
};

class InstallRoleTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // Stops if the base set-up failed, so no step below runs on a missing database.
    if (HasFatalFailure()) return;
    settings_.initialCompact = true;
    tree_ = home_->Dir() + "tree/";
    std::filesystem::create_directories(tree_ + "sub");
    std::ofstream(tree_ + "a.txt") << "alpha bravo";
    std::ofstream(tree_ + "sub/b.txt") << "charlie";
    // The embedded database is the program folder's own file, which the
    // compaction works on.
    if (IsSqlite()) {
      db_.Close();
      conn_ = "Provider=SQLite;Data Source=" + home_->Lookwise() + "LwFs40.sdf";
      // On the embedded engine, the base connection is replaced by the program folder's own file
      // so compaction has a file to work on.
      ASSERT_TRUE(db_.OpenConn(conn_)) << db_.LastStatus().message();
    } else {
      conn_ = Conn();
    }
    // The schema is created only when the database is empty, and the result must read "OK".
    ASSERT_EQ(schemascript::CreateIfEmpty(db_).ToString(), "OK");
    Exec("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/',0)");
    db_.Prep_Set_s(255, tree_);
    // As in the other tests, "/" is excluded and the tree is included, so the full index covers
    // only the two tree files.
    ASSERT_TRUE(db_.Exec_NoRowCt("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES(?,1)"));
  }

  // The application's services as the roles borrow them, with the locks
  // counted.
  AppServices App() {
    // Copies the base services and points four of them at fixture members. The returned copy must
    // not outlive the fixture.
    AppServices app = ctx_;
    app.registry = registry_.get();
    app.paths = &paths_;
    app.dbSettings = &dbSettings_;
    app.locks = &locks_;
    return app;
  }

  CInstallSteps Host() {
    CInstallSteps host;
    host.connString = conn_;
    // Ignores the show-errors flag and reuses the fixture's connection when it is already open.
    host.openDatabase = [this](bool) { return db_.IsOpen() || db_.OpenConn(conn_); };
    host.installShellVerbs = [this] { ++calls_["verbs"]; };
    host.updateAutoStart = [this] { ++calls_["autostart"]; };
    host.switchAutoIndexOn = [this] { ++calls_["autoindex"]; };
    host.startSuccessor = [this] { ++calls_["successor"]; };
    // Counts setup mode apart from ordinary mode, so each test can tell which form of the install
    // ran.
    host.showConfig = [this](bool setupMode) {
      ++calls_[setupMode ? "config-setup" : "config"];
      return true;
    };
    return host;
  }

  int FilesBelowTree() {
    // Binds the LIKE pattern for the query's "?". The value -1 remains if the query fails.
    db_.Prep_Set_s(255, tree_ + "%");
    int n = -1;
    EXPECT_TRUE(db_.QueryOneInt("SELECT COUNT(*) FROM Uri U JOIN Path P ON P.PathID=U.PathID WHERE P.Path LIKE ?", n));
    return n;
  }
  int Setting14() { return std::atoi(Str("SELECT Value FROM SysSetting WHERE SettingID=14").c_str()); }

  std::string tree_, conn_;
  CPathMgr paths_;
  CDbSysSettings dbSettings_;
  std::map<std::string, int> calls_;
  CountingLocks locks_{calls_};
};

TEST_P(InstallRoleTest, InstallBuildsTheIndexBetweenTheSchemaSteps) {
  // Marks the paths as manually configured, which the log and the one ordinary config call below
  // reflect.
  ASSERT_TRUE(registry_->SetDword(kInstallKey, kManInitPaths, 1).ok());
  AppServices app = App();
  CInstallSteps host = Host();
  NewLog();
  EXPECT_TRUE(RunInstall(app, host, false));
  const std::string log = NewLog();
  // Every listed line must be found in order, with non-negative positions.
  for (long at : InOrder(log, {"PreInstall Start", "PreInstall Complete", "User Manually configured paths",
                               "Settings.DbLoad_IndexPaths...", "ShellIntFunc...", "ReindexDb...",
                               "DbUpdate_IndexInfo...", "Indexing Complete (", "PostInstall Start",
                               "PostInstall complete", "DbUpdate_FtsWordUsage..."}))
    EXPECT_GE(at, 0) << log;
  EXPECT_EQ(calls_["config"], 1);
  EXPECT_EQ(calls_["verbs"], 1);
  EXPECT_EQ(calls_["autostart"], 0) << "the install leaves the autostart entry alone";

  EXPECT_EQ(FilesBelowTree(), 2);
  EXPECT_EQ(Setting14(), 1);
  EXPECT_EQ(Int("SELECT IndexedCountNow FROM IndexInfo"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory WHERE Result='Indexing Successfully Completed' AND CtFilesAdded=2"),
            1);
  EXPECT_TRUE(ic::IndexExists(db_, "", schema::kUdxFtsWordWordText));
  // The default lists were added to what was stored, which stays as it was.
  EXPECT_EQ(Int("SELECT IncludeFiles FROM SettingPath WHERE IdxPath='/'"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SettingPath WHERE IdxPath='/'"), 1);
  EXPECT_EQ(Int("SELECT IncludeFiles FROM SettingPath WHERE IdxPath='/proc/'"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SettingPathOmit WHERE IdxPath='Temp'"), 1);
  if (IsSqlite()) {
    // The compaction log line is expected only on the embedded engine.
    EXPECT_NE(log.find("  CompactSQLCE Complete"), std::string::npos) << log;
  }

  // A second install adds no path twice and finds the files in place.
  const int paths = Int("SELECT COUNT(*) FROM SettingPath"), omits = Int("SELECT COUNT(*) FROM SettingPathOmit");
  // Passing true runs the install in its set-up form, which is counted as config-setup.
  EXPECT_TRUE(RunInstall(app, host, true));
  EXPECT_EQ(calls_["config-setup"], 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SettingPath"), paths);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SettingPathOmit"), omits);
  EXPECT_EQ(FilesBelowTree(), 2);
}

TEST_P(InstallRoleTest, EmptyServerDatabaseIsOfferedItsInstall) {
  AppServices app = App();
  CInstallSteps host = Host();
  {
    // No: the post-install step marks the database, so it is not asked again.
    platform::MessageBoxRecorder boxes({platform::IDNO});
    bool end = true;
    // end is set to false on each path, including the embedded engine, where no question is asked.
    CheckEmptyServerDatabase(app, host, &end);
    EXPECT_FALSE(end);
    if (IsSqlite()) {
      EXPECT_TRUE(boxes.Boxes().empty()) << "only a server database can be empty";
      return;
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::string name = scratch_->Name();
    EXPECT_EQ(boxes.Boxes()[0].caption, "Lookwise 5.6 Initialize MSSQL Database (" + name + ")?");
    EXPECT_EQ(boxes.Boxes()[0].text, "You have connected to an empty Database (" + name +
                                         ") \r\nInitialize and Index this Database now?\r\n\r\nNote: Select [No] "
                                         "to not be prompted again for this database");
    // Answering No still marks the database, so the second check below shows no new box and
    // indexes nothing.
    EXPECT_EQ(Setting14(), 1);
    CheckEmptyServerDatabase(app, host, &end);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(FilesBelowTree(), 0);
  }
  // Yes: the install in its set-up form under the install lock, then
  // auto-indexing on and the program started again.
  Exec("UPDATE SysSetting SET Value='0' WHERE SettingID=14");
  platform::MessageBoxRecorder boxes({platform::IDYES});
  bool end = false;
  CheckEmptyServerDatabase(app, host, &end);
  EXPECT_TRUE(end);
  EXPECT_EQ(FilesBelowTree(), 2);
  EXPECT_EQ(Setting14(), 1);
  // Each host step and the lock pair ran exactly once. Since calls_ is shared, this also shows the
  // No answer above called none of them.
  for (const char* call : {"lock", "unlock", "config-setup", "autoindex", "autostart", "successor"})
    EXPECT_EQ(calls_[call], 1) << call;
}

TEST_P(InstallRoleTest, PatchCompleteRunsThePostInstallStepAndTheCounts) {
  // The pre-install schema step runs first, which the patch pass builds on.
  CInstallSchema(ctx_).PreInstall();
  AppServices app = App();
  CInstallSteps host = Host();
  NewLog();
  EXPECT_TRUE(RunPatchComplete(app, host));
  const std::string log = NewLog();
  for (long at : InOrder(log, {"Patch_2 Start", "PostInstall Start", "  Add Constraint: UDX_ftsWord_WordText",
                               "PostInstall complete", "  Scanning Extensions...", "Patch_2 Complete (Dur="}))
    EXPECT_GE(at, 0) << log;
  EXPECT_EQ(log.find("Compact Start"), std::string::npos) << "no compaction here";
  EXPECT_EQ(Setting14(), 1);
  // Setting 1005 must hold the Extension row count as text, so both sides are compared as strings.
  EXPECT_EQ(Str("SELECT Value FROM SysSetting WHERE SettingID=1005"),
            Str("SELECT CAST(COUNT(*) AS varchar(20)) FROM Extension"));
  EXPECT_EQ(calls_["autostart"], 1);
  EXPECT_EQ(calls_["successor"], 1);
}

TEST_P(InstallRoleTest, RegSqlCeChecksTheEmbeddedEngine) {
  AppServices app = App();
  CInstallSteps host = Host();
  platform::MessageBoxRecorder boxes;
  NewLog();
  EXPECT_TRUE(RunRegSqlCe(app, host));
  EXPECT_TRUE(boxes.Boxes().empty());
  const std::string log = NewLog();
  if (IsSqlite()) {
    EXPECT_NE(log.find("RegSqlCe: the database opens and can be compacted"), std::string::npos) << log;
    EXPECT_NE(log.find(" Success"), std::string::npos) << log;
  } else {
    // On the server engine the role succeeds without compaction, and the test ends here.
    EXPECT_EQ(log.find("CompactSQLCE"), std::string::npos) << "a server database is not compacted";
    return;
  }

  // A file that is no database: the registration texts, with the engine's error.
  db_.Close();
  std::ofstream(home_->Lookwise() + "LwFs40.sdf", std::ios::trunc) << "not a database, only text";
  // The write-ahead log and shared-memory side files are removed so the engine cannot rebuild the
  // database from them.
  for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(home_->Lookwise() + "LwFs40.sdf" + side);
  CDbConnection connection(home_->Lookwise());
  ASSERT_TRUE(connection.ReadConnectionSettings());
  host.connString = connection.ConnString();
  // Uses the real connection object, so the open reports its own errors, or does not report them.
  host.openDatabase = [&](bool showErrors) { return connection.OpenDatabase(db_, showErrors); };
  EXPECT_FALSE(RunRegSqlCe(app, host));
  ASSERT_EQ(boxes.Boxes().size(), 1u) << "the embedded engine's open errors are not shown by the open itself";
  EXPECT_EQ(boxes.Boxes()[0].caption, "Lookwise");
  EXPECT_EQ(boxes.Boxes()[0].heading, "Error Registering SqlCe");
  EXPECT_EQ(boxes.Boxes()[0].text.rfind("SqlCe registration may have failed.\r\n To Resolve\r\n", 0), 0u)
      << boxes.Boxes()[0].text;
  EXPECT_NE(boxes.Boxes()[0].text.find("not a database"), std::string::npos) << boxes.Boxes()[0].text;
  // The same message also goes to the log.
  EXPECT_NE(NewLog().find("SqlCe registration may have failed."), std::string::npos);
}

// Instantiates every test in this file once for each engine.
LW_BOTH_ENGINES(InstallRoleTest);

}  // namespace
