// A new index database on both engines: tables, partitions and their keys,
// the shipped rows, the settings kept in the index, history rows, and on
// the server the insert functions.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "common/NewIndex.h"
#include "common/TestDb.h"
#include "database/DbConnection.h"
#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "db/IndexHistory.h"
#include "db/Schema.h"
#include "db/SysSettings.h"
#include "platform/MessageBox.h"

namespace {

class SchemaTest : public testdb::EngineTest {
 protected:
  // Stops at once if the engine's own setup failed fatally; otherwise opens a new index on the
  // engine's connection, and a fatal failure there ends the test before any body runs.
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(testdb::OpenNewIndex(db_, Conn()));
  }
  // Runs a one-value integer query; the -99 start value is what a failed query returns, so a
  // failure shows as an odd value beside the expectation that names the SQL.
  int Int(const std::string& sql) {
    int v = -99;
    EXPECT_TRUE(db_.QueryOneInt(sql, v)) << sql;
    return v;
  }
  // String form of Int; a failed query returns an empty string and reports the SQL.
  std::string Str(const std::string& sql) {
    std::string v;
    EXPECT_TRUE(db_.QueryOneString(sql, v)) << sql;
    return v;
  }
  // Binds the word as the statement's single parameter, inserts it, then reads the identity of
  // that insert; returns 0 if the identity cannot be read.
  int AddWord(const std::string& word) {
    db_.Prep_Set_s(48, word);
    EXPECT_TRUE(db_.Exec_NoRowCt("INSERT INTO FtsWord(WordText) VALUES(?)"));
    int id = 0;
    EXPECT_TRUE(db_.QueryIdentity(id));
    return id;
  }
  // Writes the partition letter into the table name, so AddCount('a', 5, 1, 3) runs INSERT INTO
  // ftsWordCount_a(WordID,FileID,UseCt) VALUES(5,1,3); returns false on a refused row, which the
  // key tests rely on.
  bool AddCount(char p, int word, int file, int use) {
    return db_.Exec_NoRowCt(StrFormat("INSERT INTO ftsWordCount_%c(WordID,FileID,UseCt) VALUES(%d,%d,%d)", p, word,
                                      file, use),
                            Report::kLog);
  }

  MAdoDb db_;
};

// The partitions are the digit table and one per letter, 1 + 26 = 27, listed with "0" ahead of "a"
// through "z".
TEST_P(SchemaTest, NewDatabaseIsAtTheCurrentLayoutWithItsPartitions) {
  EXPECT_EQ(Int("SELECT DbVersion FROM IndexInfo"), 32);
  EXPECT_EQ(Int("SELECT IndexedCountNow FROM IndexInfo"), 0);
  std::vector<std::string> parts;
  ASSERT_TRUE(db_.GetFtsWordCount_TableNames(parts));
  ASSERT_EQ(parts.size(), 27u);
  EXPECT_EQ(parts.front(), "ftsWordCount_0");
  EXPECT_EQ(parts[1], "ftsWordCount_a");
  EXPECT_EQ(parts.back(), "ftsWordCount_z");
  // A table counts as present when a SELECT * over it opens; Report::kSilent keeps a missing table
  // to a plain false.
  for (const char* table : {"Uri", "Path", "Extension", "FtsApp", "FtsExt", "DomainGroup", "DomainExt", "FtsWord",
                            "FtsWordUsage", "FtsQueryPlan", "SysSetting", "IndexInfo", "IndexHistory", "SettingPath",
                            "SettingPathOmit"}) {
    MAdoRec set;
    EXPECT_TRUE(db_.OpenRec(std::string("SELECT * FROM ") + table, set, Report::kSilent)) << table;
  }
  // Opening again finds the tables and leaves the rows alone.
  ASSERT_EQ(db_.Exec("INSERT INTO Path(Path) VALUES('/home/')"), 1);
  // Running the creation step on a database that already holds the index returns OK without
  // rebuilding, so the one Path row survives and IndexInfo still has exactly one row.
  EXPECT_EQ(schemascript::CreateIfEmpty(db_).ToString(), "OK");
  EXPECT_EQ(db_.QueryRowCt("Path"), 1);
  EXPECT_EQ(db_.QueryRowCt("IndexInfo"), 1);
}

TEST_P(SchemaTest, ShippedRows) {
  struct Ext {
    const char* ext;
    int app;
  };
  // Each shipped extension paired with the reader kind it must name; .jpg is shipped with kind 0.
  const Ext exts[] = {
      {".txt", 100}, {".cpp", 100}, {".pdf", 200}, {".docx", 800}, {".odt", 802}, {".odp", 802}, {".zip", 801},
      {".jar", 801}, {".pages", 803}, {".pst", 1100}, {".mp3", 500}, {".avi", 500}, {".so", 400}, {".exe", 400},
      {".wpd", 401}, {".doc", 302}, {".xls", 300}, {".ppt", 301}, {".jpg", 0}, {".html", 700}, {".xml", 700},
      {".xhtml", 700}, {".epub", 802}, {".ods", 802}, {".odg", 802}, {".gz", 801}, {".sh", 100}, {".service", 100},
  };
  for (const Ext& e : exts)
    EXPECT_EQ(Int(std::string("SELECT FtsAppID FROM Extension WHERE ExtText='") + e.ext + "'"), e.app) << e.ext;
  EXPECT_EQ(Int("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.pdf'"), 16000);
  EXPECT_EQ(Int("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.txt'"), 2048);
  // The size limits checked here include the special values -1 and 0, which must be kept apart
  // from ordinary limits.
  EXPECT_EQ(Int("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.wav'"), -1);
  EXPECT_EQ(Int("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.tlog'"), 0);

  EXPECT_EQ(Str("SELECT FtsAppDesc FROM FtsApp WHERE FtsAppID=800"), "Microsoft: Word Docx");
  EXPECT_EQ(Str("SELECT FtsAppDesc FROM FtsApp WHERE FtsAppID=1000"), "PDF: General");
  EXPECT_EQ(Str("SELECT FtsAppOverview FROM FtsApp WHERE FtsAppID=801"),
            "Text Index only the names contained within the archive (and not the text of those)");
  // Every reader kind the extensions name exists.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Extension E WHERE NOT EXISTS (SELECT 1 FROM FtsApp A WHERE A.FtsAppID=E.FtsAppID)"), 0);

  // Counts FtsExt rows joined to the extension's text, so 1 means the extension is listed there
  // and 0 means it is not.
  auto inFtsExt = [&](const char* ext) {
    return Int(std::string("SELECT COUNT(*) FROM FtsExt F, Extension E WHERE F.ExtID=E.ExtID AND E.ExtText='") +
               ext + "'");
  };
  EXPECT_EQ(inFtsExt(".txt"), 1);
  EXPECT_EQ(inFtsExt(".pdf"), 1);
  EXPECT_EQ(inFtsExt(".docx"), 1);
  EXPECT_EQ(inFtsExt(".tlog"), 0);
  // The text types of this platform are read; a text or markup type that is
  // not is one of the noisy files of other systems' builds and data.
  for (const char* ext : {".sh", ".xml", ".ini", ".conf", ".cfg", ".log", ".csv", ".yaml", ".yml", ".toml", ".tex",
                          ".sty", ".bib", ".el", ".lua", ".rb", ".pl", ".pm", ".go", ".rs", ".java", ".js", ".ts",
                          ".pyi", ".service", ".desktop", ".awk", ".pp", ".html", ".htm", ".xhtml", ".epub", ".gz"})
    EXPECT_EQ(inFtsExt(ext), 1) << ext;
  // Collects the extensions of reader kinds 100 and 700 that have no FtsExt row; the callback
  // returns true to keep reading every row.
  std::set<std::string> unread;
  db_.m_arReader.ForEachRow(
      "SELECT ExtText FROM Extension E WHERE E.FtsAppID IN (100,700) AND NOT EXISTS (SELECT 1 FROM FtsExt F WHERE "
      "F.ExtID=E.ExtID)",
      [&](MAdoRec& r) {
        unread.insert(r.Get_s(0));
        return true;
      },
      Report::kSilent);
  const std::set<std::string> noisy = {".tlog", ".dsw", ".dsp", ".inf", ".out", ".resx", ".rc2", ".sln", ".tlh",
                                       ".tli", ".vcproj", ".nws", ".cls", ".dic", ".sam", ".sample", ".lic", ".sf",
                                       ".spb", ".sps", ".vmx", ".vmsd", ".dat", ".mht", ".manifest"};
  // Set equality fails on an extra unread type as much as on a missing one.
  EXPECT_EQ(unread, noisy);

  // Counts the links from a named group through DomainExt to an extension; 1 means that extension
  // belongs to that group.
  auto inGroup = [&](const char* group, const char* ext) {
    return Int(std::string("SELECT COUNT(*) FROM DomainGroup G, DomainExt D, Extension E WHERE G.DgID=D.DgID AND "
                           "D.ExtID=E.ExtID AND G.Grp='") +
               group + "' AND E.ExtText='" + ext + "'");
  };
  EXPECT_EQ(inGroup("Development: C/C++/C#", ".cpp"), 1);
  EXPECT_EQ(inGroup("Development: C/C++/C#", ".cs"), 1);
  EXPECT_EQ(inGroup("Pictures", ".png"), 1);
  EXPECT_EQ(inGroup("Music", ".mp3"), 1);
  EXPECT_EQ(inGroup("Mail", ".pst"), 1);
  // .mp4 and .m4a belong to no group at all.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DomainExt D, Extension E WHERE D.ExtID=E.ExtID AND E.ExtText IN ('.mp4','.m4a')"),
            0);
  // Each of these groups holds at least one extension.
  for (const char* g : {"Documents", "Video", "Archives"}) EXPECT_GT(Int(std::string("SELECT COUNT(*) FROM DomainGroup G, DomainExt D WHERE G.DgID=D.DgID AND G.Grp='") + g + "'"), 0) << g;

  // Extensions are unique: adding one twice fails (the add-or-update rule relies on it).
  EXPECT_FALSE(db_.Exec_NoRowCt("INSERT INTO Extension(ExtText,FtsAppID,NoSearch,FtsMaxSizeKb) VALUES('.pdf',1000,0,1)",
                                Report::kSilent));
}

// Deleting a word must remove its counts: apple's two rows in ftsWordCount_a go, axe's single row
// there stays, and the "4th" row in ftsWordCount_0 is untouched.
TEST_P(SchemaTest, DeletingAWordDeletesItsCounts) {
  int apple = AddWord("apple"), axe = AddWord("axe"), four = AddWord("4th");
  ASSERT_TRUE(AddCount('a', apple, 1, 3));
  ASSERT_TRUE(AddCount('a', apple, 2, 1));
  ASSERT_TRUE(AddCount('a', axe, 1, 7));
  ASSERT_TRUE(AddCount('0', four, 1, 2));
  db_.Prep_Set(apple);
  // Exec returns the number of rows deleted, here the one apple row bound by Prep_Set.
  ASSERT_EQ(db_.Exec("DELETE FROM FtsWord WHERE WordID=?"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_a"), 1);
  EXPECT_EQ(Int("SELECT WordID FROM ftsWordCount_a"), axe);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_0"), 1);
}

TEST_P(SchemaTest, PartitionKeysAreEnforced) {
  int word = AddWord("zebra");
  ASSERT_TRUE(AddCount('z', word, 10, 1));
  // Same word and file with a different count is refused, so the key covers WordID and FileID, not
  // UseCt.
  EXPECT_FALSE(AddCount('z', word, 10, 2));
  std::string err;
  // GetSqlErr reads the text of the last failure, which names the broken key in brackets between
  // fixed framing characters.
  db_.GetSqlErr(err);
  EXPECT_EQ(err, "Cannot save record because: \r\n\tA Unique entry already exists with this [PK ftsWordCount z]\t\t\t");
  // A count for a word that does not exist is refused on both engines.
  EXPECT_FALSE(AddCount('z', word + 1000, 10, 1));
  EXPECT_FALSE(db_.Exec_NoRowCt("INSERT INTO FtsWord(WordText) VALUES('zebra')", Report::kSilent));
  db_.GetSqlErr(err);
  EXPECT_EQ(err, "Cannot save record because: \r\n\tA Unique entry already exists with this [UDX ftsWord WordText]\t\t\t");
  // The first insert is unchecked; only the identical second one must fail on the unique path.
  db_.Exec_NoRowCt("INSERT INTO Path(Path) VALUES('/x/')");
  EXPECT_FALSE(db_.Exec_NoRowCt("INSERT INTO Path(Path) VALUES('/x/')", Report::kSilent));
  db_.GetSqlErr(err);
  EXPECT_EQ(err, "Cannot save record because: \r\n\tA Unique entry already exists with this [UDX Path Path]\t\t\t");
}

TEST_P(SchemaTest, UriRowsTakeTheProgramsValues) {
  // The stored time text, a 64-bit file time, a size above 2 GB and a quote in the name.
  db_.Prep_Set(1);
  db_.Prep_Set(3221225472LL);
  db_.Prep_Set(3145728);
  db_.Prep_Set_s(32, "12/31/2023  1:05:09PM");
  db_.Prep_Set(133497951090000000LL);
  db_.Prep_Set(5);
  db_.Prep_Set_s(275, "it's big.iso");
  ASSERT_TRUE(db_.Exec_NoRowCt(
      "INSERT INTO Uri(PathID,SizeBytes,SizeKB,Modified,ModN,ExtID,UriExtText,IdxWords_SumCt,IdxWords_Distinct,"
      "FtsAppID,ExternalID,ModGen) VALUES(?,?,?,?,?,?,?,1,1,0,0,0)"));
  int id = 0;
  ASSERT_TRUE(db_.QueryIdentity(id));
  // First row of a new table, so the identity is 1.
  EXPECT_EQ(id, 1);
  MAdoRec set;
  ASSERT_TRUE(db_.OpenRec("SELECT SizeBytes,ModN,UriExtText,ModGen,ExternalID FROM Uri", set));
  EXPECT_EQ(set.Get_i64(0), 3221225472LL);
  EXPECT_EQ(set.Get_ul(1), 133497951090000000ULL);
  EXPECT_EQ(set.Get_s(2), "it's big.iso");
  // ModGen was written as a literal 0; the -1 default would show a null.
  EXPECT_EQ(set.Get_i(3, -1), 0);

  // The table-direct path of the indexer, with the columns it sets.
  MAdoRec uri;
  // Table-direct insert: open the table, start a new record, set columns by name, then update; the
  // generated FileID is read back from the record.
  ASSERT_TRUE(db_.Table_OpenRec("Uri", uri));
  ASSERT_TRUE(db_.Table_AddNew("Uri", uri));
  uri.Set_i(uri.FieldIndex("PathID"), 1);
  uri.Set_s(uri.FieldIndex("UriExtText"), "b.txt");
  uri.Set_s(uri.FieldIndex("Modified"), "1/1/1900  12:00:00PM");
  uri.Set_i(uri.FieldIndex("ModN"), 1);
  ASSERT_TRUE(db_.Table_Update("Uri", uri));
  EXPECT_EQ(uri.Get_i("FileID", -1), 2);
  // ModGen and ExternalID were not set on this record, so their 0 must come from the table itself.
  EXPECT_EQ(Int("SELECT ModGen FROM Uri WHERE FileID=2"), 0);
  EXPECT_EQ(Int("SELECT ExternalID FROM Uri WHERE FileID=2"), 0);
}

TEST_P(SchemaTest, SettingsLoadAndOnlyTheirOwnIdsAreWrittenBack) {
  CDbSysSettings s;
  ASSERT_TRUE(s.Load(db_));
  EXPECT_EQ(s.Get(schema::kSetDefaultMaxSizeKb), 2048);
  EXPECT_EQ(s.Get(schema::kSetVerbSearch), 1);
  EXPECT_EQ(s.Get(schema::kSetDbInitialised), 0);
  EXPECT_EQ(s.IndexedCountNow(), 0);
  // The statistic is stored as text under SettingID 1000, as the final query reads back.
  ASSERT_TRUE(CDbSysSettings::WriteText(db_, schema::kStatWordsIndexed, "1,234"));

  s.Set(schema::kSetVerbSearch, 0);
  s.Set(schema::kSetPurgeNoSearch, 1);
  s.Set(schema::kSetDefaultMaxSizeKb, 99);  // not one the program writes back
  EXPECT_TRUE(s.Save(db_));
  // Writes a negative count straight into IndexInfo to check how Load clamps it.
  ASSERT_EQ(db_.Exec("UPDATE IndexInfo SET IndexedCountNow=-5"), 1);

  CDbSysSettings again;
  ASSERT_TRUE(again.Load(db_));
  EXPECT_EQ(again.Get(schema::kSetVerbSearch), 0);
  EXPECT_EQ(again.Get(schema::kSetPurgeNoSearch), 1);
  // 2048 again shows that Save left out the changed default size.
  EXPECT_EQ(again.Get(schema::kSetDefaultMaxSizeKb), 2048);
  EXPECT_FALSE(again.Has(schema::kStatWordsIndexed));  // statistics are not settings
  EXPECT_EQ(again.IndexedCountNow(), 0);               // a negative count reads as 0
  EXPECT_EQ(Str("SELECT Value FROM SysSetting WHERE SettingID=1000"), "1,234");
}

TEST_P(SchemaTest, HistoryRowsAreWritten) {
  CIndexHistoryRow row;
  row.machineName = "box";
  // The apostrophe checks that the path is quoted or bound, not pasted raw.
  row.rootDirectory = "/home/o'neil/";
  row.start = 1700000000;
  row.durationMs = 1234;
  row.result = "Indexing Successfully Completed";
  row.added = 3;
  row.diagText = "Indexing Aspects Duration (in seconds): CacheWords 0.00";
  ASSERT_TRUE(InsertIndexHistory(db_, row));
  MAdoRec set;
  ASSERT_TRUE(db_.OpenRec("SELECT RootDirectory,Duration_MS,CtFilesAdded,CtErrors,StartDate FROM IndexHistory", set));
  EXPECT_EQ(set.Get_s(0), "/home/o'neil/");
  EXPECT_EQ(set.Get_i(1), 1234);
  EXPECT_EQ(set.Get_i(2), 3);
  // CtErrors was never set, so the -1 default would show a null; 0 is expected.
  EXPECT_EQ(set.Get_i(3, -1), 0);
  EXPECT_FALSE(set.IsNull(4));
  // IndexHistoryDate produces fixed-width text of 19 characters.
  EXPECT_EQ(IndexHistoryDate(0).size(), 19u);
}

LW_BOTH_ENGINES(SchemaTest);

// Runs on the server engine only, with a scratch database made under a temporary home.
TEST(ServerFunctions, InsertUriAndWordCountsInBatches) {
  testdb::TempHome home;
  testdb::ScratchDb scratch(testdb::Engine::kPostgres, home.Dir());
  ASSERT_EQ(scratch.Error(), "");
  MAdoDb db;
  ASSERT_TRUE(db.OpenConn(scratch.ConnString()));
  ASSERT_EQ(schemascript::CreateIfEmpty(db).ToString(), "OK");

  int fileId = 0;
  // The doubled quote is SQL escaping, so the stored name is it's.txt; the function returns the
  // new FileID.
  ASSERT_TRUE(db.QueryOneInt("SELECT spInsertUri(4,3221225472,3145728,'12/31/2023  1:05:09PM',133497951090000000,"
                             "  5,'it''s.txt',10,7,100, 0)",
                             fileId));
  EXPECT_EQ(fileId, 1);
  int identity = 0;
  // The identity read after the function call must match the id the function returned.
  EXPECT_TRUE(db.QueryIdentity(identity));
  EXPECT_EQ(identity, fileId);
  std::string name;
  EXPECT_TRUE(db.QueryOneString("SELECT UriExtText FROM Uri WHERE FileID=1 AND ModGen=0", name));
  EXPECT_EQ(name, "it's.txt");

  // A fresh FtsWord table, so b1..b15 take WordIDs 1..15, the ids the triples below use.
  for (int w = 1; w <= 15; ++w) {
    db.Prep_Set_s(48, "b" + std::to_string(w));
    ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO FtsWord(WordText) VALUES(?)"));
  }
  std::string ten, five;
  // Builds "1,1,2, 2,1,4, ..." with word i, file 1 and count i*2; the sum of those counts is 2 ×
  // 55 = 110.
  for (int i = 1; i <= 10; ++i) ten += StrFormat("%s%d,%d,%d", i > 1 ? ", " : "", i, 1, i * 2);
  // Words 11..15 in file 1 with a count of 1 each, five triples.
  for (int i = 11; i <= 15; ++i) five += StrFormat("%s%d,%d,%d", i > 11 ? ", " : "", i, 1, 1);
  ASSERT_TRUE(db.Exec_NoRowCt("SELECT spInsertWc10_b(" + ten + ")"));
  ASSERT_TRUE(db.Exec_NoRowCt("SELECT spInsertWc_b(" + five + ")"));
  int n = 0, sum = 0;
  EXPECT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM ftsWordCount_b", n));
  EXPECT_EQ(n, 15);
  EXPECT_TRUE(db.QueryOneInt("SELECT SUM(UseCt) FROM ftsWordCount_b WHERE WordID<=10", sum));
  EXPECT_EQ(sum, 110);
  // A failing call stores none of its rows.
  EXPECT_FALSE(db.Exec_NoRowCt("SELECT spInsertWc_b(" + five + ")", Report::kSilent));
  EXPECT_TRUE(db.QueryOneInt("SELECT COUNT(*) FROM ftsWordCount_b", n));
  EXPECT_EQ(n, 15);
}

// A SQLite file that already holds an unrelated table.
TEST(ForeignDatabase, ADatabaseWithOtherTablesIsLeftAlone) {
  testdb::TempHome home;
  MAdoDb db;
  ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + home.Dir() + "other.db"));
  ASSERT_TRUE(db.Exec_NoRowCt("CREATE TABLE Other(x int)"));
  // CreateIfEmpty still returns OK but builds nothing: IndexInfo has no row and no partition table
  // exists.
  EXPECT_EQ(schemascript::CreateIfEmpty(db).ToString(), "OK");
  EXPECT_EQ(db.QueryRowCt("IndexInfo"), 0);
  std::vector<std::string> parts;
  // The return value is ignored; an empty list is the check.
  db.GetFtsWordCount_TableNames(parts);
  EXPECT_TRUE(parts.empty());
}

}  // namespace
