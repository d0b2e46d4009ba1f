// The schema steps around a first index on both engines: the pre-install
// step, the post-install step run twice, the keys the partitioning step
// gives a bare partition, and the file-type rows the steps write.
#include <algorithm>
#include <set>

#include "InstallFixture.h"
#include "database/ExtensionOps.h"
#include "database/InstallCatalog.h"
#include "db/SchemaScript.h"
#include "db/Schema.h"

namespace {

using installtest::InstallTest;
namespace ic = installcatalog;

// Fixture for the schema steps, run once per engine. Each test starts from a database that
// CreateIfEmpty has built, so the tables, the indexes and the shipped file-type rows are already
// in place.
class SchemaStepsTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // An ASSERT that fails inside the base SetUp only returns from that call, so this check is
    // what stops the schema from being built on a fixture that is already broken.
    if (HasFatalFailure()) return;
    // The status must read exactly "OK". Any other text fails the whole test before its body runs.
    ASSERT_EQ(schemascript::CreateIfEmpty(db_).ToString(), "OK");
  }
  // Reads setting 14 as a number. std::atoi gives 0 for text that doesn't start with a digit, so a
  // value that isn't a number reads the same as "0".
  int SysSetting14() { return std::atoi(Str("SELECT Value FROM SysSetting WHERE SettingID=14").c_str()); }
};

TEST_P(SchemaStepsTest, PostInstallTwiceAddsNoIndexTwiceAndSkipsPartitioning) {
  CInstallSchema steps(ctx_);
  // The value is forced to 1 first, so the 0 checked after PreInstall shows that the step wrote it
  // rather than just leaving it alone.
  Exec("UPDATE SysSetting SET Value='1' WHERE SettingID=14");
  // Clears the log text gathered so far, so the next NewLog returns only what PreInstall wrote.
  NewLog();
  steps.PreInstall();
  std::string log = NewLog();
  EXPECT_EQ(SysSetting14(), 0);
  // Each line is searched for separately, so only their presence is checked here, not their order.
  // A failure prints the missing line and the whole log.
  for (const char* line : {"PreInstall Start", "  Drop Index: IDX_Uri_UriExtText", "  Drop Index: UDX_Path_Path",
                           "  Drop Table: FtsWordCount", "  Drop Constraint: PK_FtsWordUsage", "PreInstall Complete"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // These are the same five indexes that PostInstall is expected to add back below.
  for (const char* index : {schema::kIdxUriUriExtText, schema::kIdxUriExtID, schema::kIdxUriPathID,
                            schema::kUdxPathPath, schema::kUdxFtsWordWordText})
    EXPECT_FALSE(ic::IndexExists(db_, "", index)) << index;

  // Unlike the compaction test, the second argument is false here, and the log is expected to go
  // straight to "PostInstall Start".
  steps.PostInstall(nullptr, false);
  log = NewLog();
  EXPECT_EQ(SysSetting14(), 1);
  const std::vector<std::string> first = {"PostInstall Start",
                                          "  Add Index:IDX_Uri_UriExtText",
                                          "  Add Index:IDX_Uri_ExtID",
                                          "  Add Index:IDX_Uri_PathID",
                                          "  Add Index:UDX_Path_Path",
                                          "  Add Constraint: UDX_ftsWord_WordText",
                                          "PostInstall complete"};
  // InOrder yields one position for each expected line. Any negative position fails the check and
  // prints the log.
  for (long at : InOrder(log, first)) EXPECT_GE(at, 0) << log;
  for (const char* index : {schema::kIdxUriUriExtText, schema::kIdxUriExtID, schema::kIdxUriPathID,
                            schema::kUdxPathPath, schema::kUdxFtsWordWordText})
    EXPECT_TRUE(ic::IndexExists(db_, "", index)) << index;
  // The path index is unique again.
  Exec("INSERT INTO Path(Path) VALUES('/data/')");
  // The first insert of '/data/' succeeded, so this identical second insert must be refused by
  // UDX_Path_Path. kSilent is passed because the error is expected.
  EXPECT_FALSE(db_.Exec_NoRowCt("INSERT INTO Path(Path) VALUES('/data/')", Report::kSilent));

  // The indexes are all present now, so the second run must log its start but no "Add Index" or
  // "Add Constraint" line.
  steps.PostInstall(nullptr, false);
  log = NewLog();
  EXPECT_NE(log.find("PostInstall Start"), std::string::npos);
  EXPECT_EQ(log.find("Add Index"), std::string::npos) << log;
  EXPECT_EQ(log.find("Add Constraint"), std::string::npos) << log;
  // Each index exists once.
  const std::string count =
      IsSqlite() ? "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND lower(name)=lower('%s')"
                 : "SELECT COUNT(*) FROM pg_indexes WHERE schemaname=current_schema() AND lower(indexname)=lower('%s')";
  // Names are compared in lower case on both engines, because PostgreSQL stores unquoted
  // identifiers in lower case. A count of exactly 1 rules out a second copy of an index under a
  // name differing only in case.
  for (const char* index : {schema::kIdxUriUriExtText, schema::kUdxPathPath, schema::kUdxFtsWordWordText})
    EXPECT_EQ(Int(StrFormat(count.c_str(), index)), 1) << index;
}

TEST_P(SchemaStepsTest, CompactionBeforePostInstallFollowsInitialCompact) {
  // Off: the connection is only opened again.
  settings_.initialCompact = false;
  NewLog();
  // Passing true asks for the compaction step before PostInstall. Whether compaction actually runs
  // then depends on settings_.initialCompact.
  CInstallSchema(ctx_).PostInstall(nullptr, true);
  std::string log = NewLog();
  // The skip is logged with the setting's name and value, and no "Compact Start" may appear with
  // it.
  EXPECT_NE(log.find("  CompactDb: skipped because Registry setting [InitialCompact]=0"), std::string::npos) << log;
  EXPECT_EQ(log.find("Compact Start"), std::string::npos) << log;
  EXPECT_TRUE(db_.IsOpen());
  // Setting 14 reads "1", so PostInstall still ran to its end after the skipped compaction.
  EXPECT_EQ(Str("SELECT Value FROM SysSetting WHERE SettingID=14"), "1");

  // On: the compaction runs first, without its cleaning.
  settings_.initialCompact = true;
  CInstallSchema(ctx_).PostInstall(nullptr, true);
  log = NewLog();
  // The compaction must open and close its lines, with its "  <skipped>" line between them, before
  // PostInstall starts.
  for (long at : InOrder(log, {"Compact Start", "  <skipped>", "Compact Complete", "PostInstall Start"}))
    EXPECT_GE(at, 0) << log;
  EXPECT_TRUE(db_.IsOpen());
}

TEST_P(SchemaStepsTest, PartitioningKeysABarePartitionAndKeepsItsRows) {
  // Partition "q" as a bulk load leaves it: no key, no index, no foreign key.
  Exec("DROP TABLE ftsWordCount_q");
  // Same three columns as a keyed partition, but with no primary key, index or foreign key at all.
  Exec("CREATE TABLE ftsWordCount_q(WordID int NOT NULL DEFAULT (0),FileID int NOT NULL DEFAULT (0),UseCt smallint "
       "NOT NULL DEFAULT (0))");
  Exec("INSERT INTO FtsWord(WordText) VALUES('quartz')");
  Exec("INSERT INTO FtsWord(WordText) VALUES('quill')");
  // The word ids are read back rather than assumed, because the FtsWord table assigns them on
  // insert.
  const int quartz = Int("SELECT WordID FROM FtsWord WHERE WordText='quartz'");
  const int quill = Int("SELECT WordID FROM FtsWord WHERE WordText='quill'");
  // Three rows for quartz (files 1 to 3) plus one for quill in file 1 make 4 rows. No file holds
  // the same word twice, so the key added later accepts all of them.
  for (int file : {1, 2, 3}) Exec(StrFormat("INSERT INTO ftsWordCount_q(WordID,FileID,UseCt) VALUES(%d,%d,2)", quartz, file));
  Exec(StrFormat("INSERT INTO ftsWordCount_q(WordID,FileID,UseCt) VALUES(%d,1,5)", quill));
  // With the word-text index dropped too, Partitioning must log adding it back alongside the keys
  // of partition "q".
  Exec("DROP INDEX UDX_ftsWord_WordText");
  NewLog();

  // Each of the four names below must appear after "  Add Constraint: " in the log of this single
  // call.
  CInstallSchema(ctx_).Partitioning(nullptr);
  const std::string log = NewLog();
  for (const std::string& name : {schema::PartitionPrimaryKey('q'), schema::PartitionWordIndex('q'),
                                  schema::PartitionForeignKey('q'), std::string(schema::kUdxFtsWordWordText)})
    EXPECT_NE(log.find("  Add Constraint: " + name), std::string::npos) << name << "\n" << log;
  // Partitions that had their keys are left alone.
  EXPECT_EQ(log.find(schema::PartitionPrimaryKey('a')), std::string::npos) << log;

  std::vector<std::string> key = ic::PrimaryKeyColumns(db_, "ftsWordCount_q");
  // Lower-cased because PostgreSQL reports the column names in lower case. The list is compared in
  // the order the helper returns it.
  for (std::string& column : key) std::transform(column.begin(), column.end(), column.begin(), ::tolower);
  EXPECT_EQ(key, (std::vector<std::string>{"fileid", "wordid"}));
  EXPECT_TRUE(ic::IndexExists(db_, "ftsWordCount_q", schema::PartitionWordIndex('q')));
  // Adding the keys dropped none of the 4 rows written above.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_q"), 4);
  // The key refuses a second count of a word in a file; the foreign key
  // takes a deleted word's counts with it.
  EXPECT_FALSE(db_.Exec_NoRowCt(StrFormat("INSERT INTO ftsWordCount_q(WordID,FileID,UseCt) VALUES(%d,1,1)", quartz),
                                Report::kSilent));
  // The foreign key takes quartz's 3 count rows with it: 4 − 3 leaves quill's 1 row.
  Exec(StrFormat("DELETE FROM FtsWord WHERE WordID=%d", quartz));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_q"), 1);
}

TEST_P(SchemaStepsTest, ExtensionRows) {
  CExtensionOps ops(db_, log_.get());
  // A new extension, then the same one changed.
  ASSERT_TRUE(ops.AddOrUpdate(".new'ext", 100, 12));
  const int id = ops.ExtId(".new'ext");
  ASSERT_GT(id, 0);
  // Same extension text again: the call must update the existing row and keep its id, and a max
  // size of -1 must be stored as given.
  ASSERT_TRUE(ops.AddOrUpdate(".new'ext", 801, -1));
  EXPECT_EQ(ops.ExtId(".new'ext"), id);
  EXPECT_EQ(Int(StrFormat("SELECT FtsAppID FROM Extension WHERE ExtID=%d", id)), 801);
  EXPECT_EQ(Int(StrFormat("SELECT FtsMaxSizeKb FROM Extension WHERE ExtID=%d", id)), -1);
  // In the SQL literal the quote is doubled. A count of 1 shows the second call added no row.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Extension WHERE ExtText='.new''ext'"), 1);

  // Full-text indexing on twice is one row; off removes it.
  EXPECT_TRUE(ops.AddToFtsExt(".new'ext"));
  // Adding an extension that is already listed succeeds without writing a second row.
  EXPECT_TRUE(ops.AddToFtsExt(".new'ext"));
  EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM FtsExt WHERE ExtID=%d", id)), 1);
  EXPECT_TRUE(ops.RemoveFromFtsExt(".new'ext"));
  EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM FtsExt WHERE ExtID=%d", id)), 0);
  // An extension with no Extension row cannot be added to the full-text list, so the call fails.
  EXPECT_FALSE(ops.AddToFtsExt(".unknown"));

  // "Pictures" comes from the shipped rows that CreateIfEmpty writes.
  const int pictures = ops.DomainGroupId("Pictures");
  ASSERT_GT(pictures, 0);
  EXPECT_TRUE(ops.AddToDomainGroup(pictures, ".new'ext"));
  EXPECT_TRUE(ops.AddToDomainGroup(pictures, ".new'ext"));
  EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM DomainExt WHERE ExtID=%d", id)), 1);
  // ".png" is one of the shipped extensions. Afterwards no group lists it.
  EXPECT_TRUE(ops.RemoveFromAllDomainGroups(".png"));
  EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM DomainExt WHERE ExtID=%d", ops.ExtId(".png"))), 0);

  // A reader kind added, then only its description changed.
  EXPECT_TRUE(ops.SetFtsApp(1234, "Kind's name", "What it reads"));
  // Called with only a description, the overview written by the first call stays as it was.
  EXPECT_TRUE(ops.SetFtsApp(1234, "Renamed"));
  EXPECT_EQ(Str("SELECT FtsAppDesc FROM FtsApp WHERE FtsAppID=1234"), "Renamed");
  EXPECT_EQ(Str("SELECT FtsAppOverview FROM FtsApp WHERE FtsAppID=1234"), "What it reads");
}

TEST_P(SchemaStepsTest, DefaultFullTextExtensionsAndThePdfReader) {
  // Poppler reads the pages: kind 200.
  EXPECT_EQ(DetectPdfExtraction().code, kPdfAcrobat);
  EXPECT_EQ(DetectPdfExtraction().ftsAppId, 200);

  std::vector<int> ids;
  // Fills ids with the ExtIDs of the default full-text extensions and returns the same PDF code
  // that DetectPdfExtraction gave.
  EXPECT_EQ(DefaultFullTextExts(db_, log_.get(), nullptr, ids), kPdfAcrobat);
  CExtensionOps ops(db_, log_.get());
  // Maps an extension to its ExtID and looks that id up in the defaults.
  auto has = [&](const char* ext) { return std::find(ids.begin(), ids.end(), ops.ExtId(ext)) != ids.end(); };
  for (const char* ext : {".txt", ".pdf", ".docx", ".zip", ".pst", ".mp3", ".html", ".log", ".xml", ".ini", ".sh",
                          ".epub", ".ods", ".gz"})
    EXPECT_TRUE(has(ext)) << ext;
  for (const char* ext : {".tlog", ".sln", ".exe", ".jpg"}) EXPECT_FALSE(has(ext)) << ext;
  // The defaults are the full-text list a new database starts with.
  std::set<int> fresh;
  // Collects every ExtID in FtsExt. The callback returns true for each row.
  db_.m_arReader.ForEachRow("SELECT ExtID FROM FtsExt", [&](MAdoRec& r) {
    fresh.insert(r.Get_i(0));
    return true;
  }, Report::kSilent);
  // The comparison is done as sets, so neither order nor repeats in ids matter.
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), fresh);

  ASSERT_TRUE(ReplaceFtsExt(db_, ids));
  // After the replace, FtsExt holds exactly one row for each entry of ids.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsExt"), static_cast<int>(ids.size()));

  // Without the file types there is nothing to choose from.
  Exec("DROP TABLE DomainExt");
  // DomainExt, whose rows name Extension rows by ExtID, is dropped first.
  Exec("DROP TABLE Extension");
  NewLog();
  EXPECT_EQ(DefaultFullTextExts(db_, log_.get(), nullptr, ids), kPdfUnknown);
  // The failure is also written to the log, with the name of the step that failed.
  EXPECT_NE(NewLog().find("GetExts_fti(), failure in GetExtMgr()"), std::string::npos);
}

// Runs every TEST_P above once for each engine; IsSqlite() tells the two runs apart.
LW_BOTH_ENGINES(SchemaStepsTest);

}  // namespace
