// The "Compact" command of the real program while another instance has the
// index open: the other instance is asked to exit, the compaction waits for
// it and then replaces the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "database/DbConnection.h"
#include "db/AdoDb.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "common/TestSupport.h"
#include "ShellTestSupport.h"
#include "util/Format.h"

// Declared so `posix_spawn` hands this process's environment to the copied program, including
// `kHeldIndexVar` as it is set just before the spawn.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeldIndexVar = "LW_TEST_HELD_INDEX";

// Run only as the stand-in for another instance (a copy of this test
// program named Lookwise56, see below): keeps the index open until the exit
// message comes, and notes whether it came.
TEST(CompactStandIn, HoldsTheIndexOpenUntilAskedToExit) {
  const char* file = std::getenv(kHeldIndexVar);
  if (!file) return;
  MAdoDb db;
  ASSERT_TRUE(db.OpenConn(std::string("Provider=SQLite;Data Source=") + file));
  int files = 0;
  ASSERT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM Uri", files));
  platform::MessageLoop bus(true);
  ASSERT_TRUE(bus.ListensOnBus());
  // The parent polls for this file before it starts the compaction. Without it, the request could
  // be sent before anything listens.
  std::ofstream(std::string(file) + ".ready") << "ready";
  // Registered under the same name as the program's exit request, so only that message ends the
  // wait early.
  const uint32_t exitNow = platform::RegisterWindowMessage("5.6LOOKWISE-EXIT-NOW");
  std::string outcome = "timeout";
  platform::Message msg;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until)
    if (bus.GetMessage(&msg, std::chrono::milliseconds(500)) && msg.id == exitNow) {
      outcome = "asked";
      break;
    }
  std::ofstream(std::string(file) + ".exit") << outcome;
}

// Returns 0 when `stat` fails. Comparing the inode before and after shows whether the file was
// replaced by a new one rather than rewritten in place.
uint64_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Starts at -1, so a failed query also shows up as a wrong count next to the failure that names
// the SQL.
int Int(MAdoDb& db, const std::string& sql) {
  int v = -1;
  EXPECT_TRUE(db.QueryOneInt(sql, v)) << sql;
  return v;
}

TEST(CompactProcess, WaitsForTheOtherInstanceThenReplacesTheFile) {
  testsupport::TempHome home;
  const std::string dbPath = platform::DataFolder();
  fs::create_directories(dbPath);
  const std::string file = dbPath + "LwFs40.sdf";
  {
    CDbConnection conn(dbPath);
    ASSERT_TRUE(conn.ReadConnectionSettings());
    MAdoDb db;
    ASSERT_TRUE(conn.OpenDatabase(db, false)) << db.LastStatus().message();
    // Makes sure the file the program uses is the one this test inspects and replaces.
    ASSERT_EQ(conn.DbFile(), file);
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO Path(Path) VALUES('/data/')"));
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO FtsWord(WordText) VALUES('apple')"));
    ASSERT_TRUE(db.BeginTrans());
    // Writes 200 `Uri` rows, each with one `ftsWordCount_a` row that points at the newest `FileID`
    // through the `MAX` subquery.
    for (int f = 1; f <= 200; ++f) {
      ASSERT_TRUE(db.Exec_NoRowCt(StrFormat("INSERT INTO Uri(PathID,UriExtText,ExtID,SizeKB,IdxWords_SumCt) "
                                            "VALUES(1,'f%d.txt',1,1,1)",
                                            f)));
      ASSERT_TRUE(db.Exec_NoRowCt(
          StrFormat("INSERT INTO ftsWordCount_a(WordID,FileID,UseCt) VALUES(1,(SELECT MAX(FileID) FROM Uri),1)")));
    }
    ASSERT_TRUE(db.CommitTrans());
    // Only `Uri` rows are deleted, which leaves 150 `Uri` rows and 200 word-count rows. The test
    // expects compaction to drop the 50 word-count rows whose file is gone, hence "Row reduction:
    // 50)" and both counts of 150.
    ASSERT_TRUE(db.Exec_NoRowCt("DELETE FROM Uri WHERE FileID > 150"));
  }
  // Taken after the setup connection has closed, as the baseline for the replacement check.
  const uint64_t inode = Inode(file);

  // The other instance.
  const std::string other = home.Path("other/Lookwise56");
  fs::create_directories(home.Path("other"));
  // A copy of this test binary, under the program's name, plays the other instance.
  fs::copy_file(testsupport::ReadSelfExe(), other);
  const std::string filter = "--gtest_filter=CompactStandIn.*";
  char* argv[] = {const_cast<char*>(other.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  // Set only around the spawn and cleared right after, so the Compact command started later does
  // not inherit it.
  setenv(kHeldIndexVar, file.c_str(), 1);
  pid_t pid = 0;
  const std::string log = home.Path("other.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_EQ(posix_spawn(&pid, other.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  unsetenv(kHeldIndexVar);
  for (int i = 0; i < 3000 && !shelltest::Exists(file + ".ready"); ++i) usleep(10000);
  ASSERT_TRUE(shelltest::Exists(file + ".ready")) << shelltest::ReadFile(log);

  // The paths are single-quoted for the shell, and stdin comes from /dev/null so no prompt waits
  // on a terminal.
  const std::string command = std::string("'") + LOOKWISE_BIN + "' /Compact >'" + home.Path("out.txt") +
                              "' 2>&1 </dev/null";
  std::system(command.c_str());

  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shelltest::ReadFile(log);
  EXPECT_EQ(shelltest::ReadFile(file + ".exit"), "asked");

  const std::string text = shelltest::ReadFile(dbPath + "Logs/1_Log.txt");
  for (const char* line : {"Compact Start", "  Waiting for exclusive DB access", " Success",
                           "Row reduction: 50)"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text << shelltest::ReadFile(home.Path("out.txt"));
  // A different inode shows the compacted file replaced the old one.
  EXPECT_NE(Inode(file), inode);

  MAdoDb db;
  // Opened directly, without the program's connection code, to count what survived.
  ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + file));
  EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM Uri"), 150);
  EXPECT_EQ(Int(db, "SELECT COUNT(*) FROM ftsWordCount_a"), 150);
}

}  // namespace

namespace {

// A file another connection holds is left as it was, and the command says
// it failed instead of reporting success.
TEST(CompactProcess, AFileInUseIsNotReportedAsCompacted) {
  testsupport::TempHome home;
  const std::string dbPath = platform::DataFolder();
  fs::create_directories(dbPath);
  const std::string file = dbPath + "LwFs40.sdf";
  CDbConnection conn(dbPath);
  ASSERT_TRUE(conn.ReadConnectionSettings());
  MAdoDb db;
  ASSERT_TRUE(conn.OpenDatabase(db, false)) << db.LastStatus().message();
  const uint64_t inode = Inode(file);

  const std::string out = home.Path("out.txt");
  const std::string command =
      std::string("'") + LOOKWISE_BIN + "' /Compact >'" + out + "' 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  const std::string text = shelltest::ReadFile(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << text;
  EXPECT_NE(text.find("Database is in-use and cannot be compacted"), std::string::npos) << text;
  EXPECT_EQ(text.find("successfully completed"), std::string::npos) << text;
  EXPECT_EQ(Inode(file), inode);
}

}  // namespace
