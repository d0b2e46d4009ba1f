// The connection file "Lookwise.udl": every outcome of reading it, and the
// opening with its error box.
#include <gtest/gtest.h>

#include <fstream>

#include "common/TestDb.h"
#include "database/DbConnection.h"
#include "db/AdoDb.h"
#include "db/ConnString.h"
#include "platform/MessageBox.h"

namespace {

// Each test gets its own temporary home, and the program folder inside it is where the connection
// file and any bare database file name resolve.
class ConnectionFileTest : public ::testing::Test {
 protected:
  std::string Folder() const { return home_.Lookwise(); }
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the connection reads it.
  void WriteUdl(const std::string& text) { std::ofstream(Folder() + "Lookwise.udl") << text; }
  // Creates an empty file, or truncates an existing one, so a Data Source naming it counts as
  // found.
  void Touch(const std::string& path) { std::ofstream(path) << ""; }

  testdb::TempHome home_;
};

TEST_F(ConnectionFileTest, NoFileGivesTheDefaultEmbeddedDatabase) {
  CDbConnection conn(Folder());
  // Records the message boxes shown from here on, so the test can check there were none.
  platform::MessageBoxRecorder boxes;
  ASSERT_TRUE(conn.ReadConnectionSettings());
  EXPECT_TRUE(boxes.Boxes().empty());
  const std::string file = Folder() + "LwFs40.sdf";
  EXPECT_EQ(conn.DbFile(), file);
  EXPECT_EQ(conn.DbName(), "LwFs40.sdf");
  EXPECT_EQ(conn.ConnString(),
            "Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Persist Security Info=False;SSCE:Max Database Size=4090;"
            "Data Source=" + file +
                ";SSCE:Max Buffer Size=20000;SSCE:autoshrink threshold=100;SSCE:Flush Interval=20;"
                "SSCE:Default Lock Timeout=20000");

  // Opening creates the file with the default options as engine settings.
  MAdoDb db;
  // The second argument asks for an error box on failure; streaming the last status explains a
  // failed open in the test output.
  ASSERT_TRUE(conn.OpenDatabase(db, true)) << db.LastStatus().message();
  EXPECT_TRUE(db.IsSqlCe());
  EXPECT_EQ(conn.DbFileAtOpen(), file);
  struct Pragma {
    const char* sql;
    int64_t want;
  };
  int pageSize = 0;
  // The page size is read first because the size limit is given in megabytes and is compared as a
  // page count.
  ASSERT_TRUE(db.QueryOneInt("PRAGMA page_size", pageSize));
  const Pragma pragmas[] = {
      {"PRAGMA busy_timeout", 20000},
      {"PRAGMA cache_size", -20000},
      {"PRAGMA foreign_keys", 1},
      {"PRAGMA max_page_count", 4090LL * 1024 * 1024 / pageSize},
  };
  for (const Pragma& p : pragmas) {
    int64_t v = 0;
    EXPECT_TRUE(db.QueryOneInt64(p.sql, v));
    EXPECT_EQ(v, p.want) << p.sql;
  }
  std::string journal;
  EXPECT_TRUE(db.QueryOneString("PRAGMA journal_mode", journal));
  // Write-ahead logging is expected even though the connection string never names it.
  EXPECT_EQ(journal, "wal");
}

// Each case writes a new connection file and expects the read to fail with exactly one box. The
// Lookwise caption is the same in every case, while the heading and text depend on the case.
TEST_F(ConnectionFileTest, ErrorBoxesOfTheConnectionFile) {
  Touch(Folder() + "exists.mdb");
  const std::string udl = Folder() + "Lookwise.udl";
  const std::string noValid =
      "Within the DB connection file:\r\n  " + udl +
      "\r\nno uncomment-ed line was found.  Either this file is empty, or all lines are commented out (e.g "
      "prefixed with a ;)";
  struct Case {
    std::string file;
    std::string heading;
    std::string text;
  };
  // Empty files and comment-only files, including ones with blank and tab-only lines, give the
  // same "no valid line" text.
  const Case cases[] = {
      {"", "Error: No connection string is valid and active", noValid},
      {"; a comment\n\n   ; another\n\t\n", "Error: No connection string is valid and active", noValid},
      // A provider the program does not know is named as such.
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Folder() + "exists.mdb\n", "Error: Unknown provider",
       "Within the DB connection file:\r\n  " + udl + "\r\nOn Line:\r\n  Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
           Folder() +
           "exists.mdb\r\nthe provider is not one this program can use: Provider=SQLite (a file) or "
           "Provider=PostgreSQL (a server)."},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=missing.mdb\n", "Error: No connection string is valid and active",
       noValid},
      {"Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Data Source=/no/such/file.sdf\n", "Error: Database file not found",
       "Database file not found\r\n  /no/such/file.sdf"},
      {";old\nProvider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Persist Security Info=False\n",
       "Error: Missing DATA SOURCE=",
       "Within DB connection file:\r\n  " + udl +
           "\r\nOn Line:\r\n  Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Persist Security Info=False\r\n"
           "Missing token:\r\n  DATA SOURCE="},
      {"Provider=SQLNCLI11;Server=db.example;User ID=me;Password=hunter2\n", "Error: Missing DATABASE=",
       "Within DB connection file:\r\n  " + udl +
           "\r\nOn Line:\r\n  Provider=SQLNCLI11;Server=db.example;User ID=me;Password=***\r\nMissing token:\r\n"
           "  DATABASE="},
  };
  for (const Case& c : cases) {
    WriteUdl(c.file);
    CDbConnection conn(Folder());
    platform::MessageBoxRecorder boxes;
    EXPECT_FALSE(conn.ReadConnectionSettings()) << c.file;
    // ASSERT rather than EXPECT, so a wrong box count stops the case before Boxes()[0] is read.
    ASSERT_EQ(boxes.Boxes().size(), 1u) << c.file;
    EXPECT_EQ(boxes.Boxes()[0].caption, "Lookwise");
    EXPECT_EQ(boxes.Boxes()[0].heading, c.heading) << c.file;
    EXPECT_EQ(boxes.Boxes()[0].text, c.text) << c.file;
  }
}

// Only the first uncommented line is used, so the later line with DATABASE=ignored has no effect.
// Leading and trailing spaces on the used line are dropped.
TEST_F(ConnectionFileTest, BareFileNameLivesInTheProgramFolder) {
  MAdoDb make;
  // The database file is created beforehand because a line whose file is missing is not accepted.
  ASSERT_TRUE(make.OpenConn("Provider=SQLite;Data Source=" + Folder() + "mine.sdf"));
  make.Close();
  WriteUdl("; my own index\n  Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Data Source=mine.sdf;"
           "SSCE:Default Lock Timeout=500  \nProvider=SQLNCLI;DATABASE=ignored\n");
  CDbConnection conn(Folder());
  platform::MessageBoxRecorder boxes;
  ASSERT_TRUE(conn.ReadConnectionSettings());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(conn.DbFile(), Folder() + "mine.sdf");
  EXPECT_EQ(conn.DbName(), "mine.sdf");
  EXPECT_EQ(conn.ConnString(), "Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Data Source=" + Folder() +
                                   "mine.sdf;SSCE:Default Lock Timeout=500");
  MAdoDb db;
  ASSERT_TRUE(conn.OpenDatabase(db, true));
  int timeout = 0;
  EXPECT_TRUE(db.QueryOneInt("PRAGMA busy_timeout", timeout));
  // The line's own lock timeout of 500 replaces the default of 20000 as the busy timeout.
  EXPECT_EQ(timeout, 500);
}

// Each file name also appears earlier or elsewhere in its line, for example "ite" inside "SQLite"
// or "500" in a timeout, so a plain search-and-replace would hit the wrong place.
TEST_F(ConnectionFileTest, ABareFileNameReplacesOnlyTheDataSourceValue) {
  // Each file name also occurs elsewhere in its line; only the DATA SOURCE
  // value becomes the full path.
  struct Case {
    std::string file, line;
  };
  const Case cases[] = {
      {"ite", "Provider=SQLite;Data Source=ite"},
      {"SQL", "Provider=SQLite; data source = SQL ;SSCE:Default Lock Timeout=500"},
      {"Data", "Provider=SQLite;Data Source=Data;SSCE:Max Buffer Size=20000"},
      {"500", "Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;SSCE:Default Lock Timeout=500;Data Source=500"},
  };
  for (const Case& c : cases) {
    Touch(Folder() + c.file);
    WriteUdl(c.line + "\n");
    CDbConnection conn(Folder());
    platform::MessageBoxRecorder boxes;
    ASSERT_TRUE(conn.ReadConnectionSettings()) << c.line;
    EXPECT_EQ(conn.DbFile(), Folder() + c.file) << c.line;
    std::string want = c.line;
    // The expected string is built by locating the value after DATA SOURCE's '='. For
    // "Provider=SQLite;Data Source=ite", "ource" is found inside Source, then the '=' after it.
    // The search for "ite" starts one past that '=', which skips the "ite" in "SQLite".
    const size_t key = want.find("ource");
    const size_t value = want.find(c.file, want.find('=', key) + 1);
    want.replace(value, c.file.size(), Folder() + c.file);
    EXPECT_EQ(conn.ConnString(), want) << c.line;
    std::string source;
    // Reading the token back shows the value is the full path. In the second case this also shows
    // the key's spacing and case are accepted.
    EXPECT_TRUE(connstr::GetToken(conn.ConnString(), "DATA SOURCE", &source));
    EXPECT_EQ(source, Folder() + c.file);
  }
}

// Needs a reachable server. The test fails with the reason when none is configured.
TEST_F(ConnectionFileTest, ServerLineNeverLooksForAFile) {
  std::string why;
  const std::string& info = testdb::PgServer(&why);
  ASSERT_FALSE(info.empty()) << why;
  testdb::ScratchDb scratch(testdb::Engine::kPostgres, home_.Dir());
  ASSERT_EQ(scratch.Error(), "");
  // The server provider's own token and the alias of this platform.
  const std::string rest = ";Server=" + testdb::ConninfoValue(info, "host") + "," +
                           testdb::ConninfoValue(info, "port") + ";DATABASE=" + scratch.Name() +
                           ";User ID=" + testdb::ConninfoValue(info, "user");
  // Both provider spellings must take the server path: no file lookup, an empty DbFile, and a
  // server-type database after the open.
  for (const std::string provider : {"Provider=SQLNCLI11", "Provider=PostgreSQL"}) {
    WriteUdl(";server\n" + provider + rest + "\n");
    CDbConnection conn(Folder());
    platform::MessageBoxRecorder boxes;
    ASSERT_TRUE(conn.ReadConnectionSettings()) << provider;
    EXPECT_EQ(conn.DbName(), scratch.Name());
    EXPECT_EQ(conn.DbFile(), "");
    MAdoDb db;
    ASSERT_TRUE(conn.OpenDatabase(db, true)) << db.LastStatus().message();
    EXPECT_TRUE(db.IsMssql());
    EXPECT_TRUE(boxes.Boxes().empty());
  }
}

// The open fails on a file of 8192 'x' bytes. The inner block closes the stream so the bytes are
// on disk first.
TEST_F(ConnectionFileTest, OpenFailureShowsTheConnectionErrorBox) {
  {
    std::ofstream junk(Folder() + "junk.sdf");
    junk << std::string(8192, 'x');
  }
  // The password in the line must be masked in the error box.
  WriteUdl("Provider=SQLite;Data Source=junk.sdf;Password=OpenSesame\n");
  CDbConnection conn(Folder());
  conn.SetCommandLineArg1("/Reindex");
  platform::MessageBoxRecorder boxes;
  ASSERT_TRUE(conn.ReadConnectionSettings());
  MAdoDb db;
  EXPECT_FALSE(conn.OpenDatabase(db, true));
  EXPECT_FALSE(db.IsOpen());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const auto& box = boxes.Boxes()[0];
  EXPECT_EQ(box.caption, "Lookwise");
  EXPECT_EQ(box.heading, "Database Connection Error");
  // The text must begin with the connection error, then quote the masked line and the first
  // command-line argument.
  EXPECT_EQ(box.text.rfind("Connection error:", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("\t\r\n\r\nConnection File:\r\n   Provider=SQLite;Data Source=" + Folder() +
                          "junk.sdf;Password=***\r\n\r\nCommand Line Argumement 1: /Reindex"),
            std::string::npos)
      << box.text;
  EXPECT_EQ(box.text.find("OpenSesame"), std::string::npos);

  // Without showing errors: false and no box.
  EXPECT_FALSE(conn.OpenDatabase(db, false));
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// The step's result becomes the open's result, and the step runs only on the first open.
TEST_F(ConnectionFileTest, StepAfterOpenRunsOnceAndGivesTheResult) {
  CDbConnection conn(Folder());
  ASSERT_TRUE(conn.ReadConnectionSettings());
  int runs = 0;
  conn.SetAfterOpen([&](MAdoDb& db) {
    ++runs;
    // Always false, so the first open fails.
    return db.IsOpen() && false;
  });
  MAdoDb db;
  EXPECT_FALSE(conn.OpenDatabase(db, true));
  db.Close();
  // The second open succeeds without the step, since the count stays at one.
  EXPECT_TRUE(conn.OpenDatabase(db, true));
  EXPECT_EQ(runs, 1);
}

TEST(RuntimeCheck, EmbeddedEngineIsPresent) {
  std::string first = "x", second = "y";
  // With the runtime present, the call returns true and leaves the first string as it was.
  EXPECT_TRUE(CDbConnection::CheckRuntime(&first, &second));
  EXPECT_EQ(first, "x");
}

}  // namespace
