// The first patch pass on both engines: a current database is left alone,
// a version-20 database gets steps 21 to 32, and a version-13 database of
// the oldest layout keeps its rows through the upgrade and is then indexed
// and searched like a new one.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "InstallFixture.h"
#include "OldLayout.h"
#include "database/InstallCatalog.h"
#include "database/PatchPass.h"
#include "db/NameIndex.h"
#include "db/SchemaScript.h"
#include "db/Schema.h"
#include "db/SysSettings.h"
#include "finder/FileFind.h"
#include "index/ReindexDb.h"
#include "paths/PathMgr.h"
#include "resultlist/ListCtrlDb2.h"
#include "search/SearchEngine.h"
#include "util/FileTimeConvert.h"

namespace {

using installtest::InstallTest;
namespace ic = installcatalog;

// Fixture for the patch pass. Build writes an old layout statement by statement, and the helpers
// read columns, extensions, full-text rows and group membership back.
class PatchTest : public InstallTest {
 protected:
  // Runs the statements in order. On failure, the text reported in failed is printed with the
  // assertion.
  void Build(const std::vector<std::string>& script) {
    std::string failed;
    ASSERT_TRUE(oldlayout::Run(db_, script, &failed)) << failed;
  }
  oldlayout::Dialect Dialect() const { return {IsSqlite()}; }
  bool Has(const std::string& table, const std::string& column) { return ic::ColumnExists(db_, table, column); }
  // The extension is pasted into a SQL literal, so callers pass it without a quote; the lookups
  // here use lower-case text.
  int ExtId(const std::string& ext) { return Int("SELECT ExtID FROM Extension WHERE ExtText='" + ext + "'"); }
  // Gives 1 when the extension is in the full-text list and 0 when it is not.
  int InFtsExt(const std::string& ext) {
    return Int("SELECT COUNT(*) FROM FtsExt F JOIN Extension E ON E.ExtID=F.ExtID WHERE E.ExtText='" + ext + "'");
  }
  // Reaches the group by its name through DgID, and the extension through ExtID.
  int InGroup(const std::string& group, const std::string& ext) {
    return Int("SELECT COUNT(*) FROM DomainExt D JOIN DomainGroup G ON G.DgID=D.DgID JOIN Extension E ON "
               "E.ExtID=D.ExtID WHERE G.Grp='" + group + "' AND E.ExtText='" + ext + "'");
  }
};

TEST_P(PatchTest, CurrentLayoutSkipsThePass) {
  // CreateIfEmpty leaves the database at the current version, 32.
  ASSERT_EQ(schemascript::CreateIfEmpty(db_).ToString(), "OK");
  NewLog();
  // With the version already current the call still returns true, but the log shows neither a
  // patch nor a pre-install.
  EXPECT_TRUE(PatchDatabaseIfOld(ctx_, false));
  const std::string log = NewLog();
  EXPECT_EQ(log.find("Patch_1"), std::string::npos) << log;
  EXPECT_EQ(log.find("PreInstall"), std::string::npos) << log;
  EXPECT_EQ(Int("SELECT DbVersion FROM IndexInfo"), 32);
}

TEST_P(PatchTest, MissingIndexInfoIsReportedAndNothingChanges) {
  // The only table is Other, so there is no IndexInfo to read a version from.
  Build({"CREATE TABLE Other(X int)"});
  // Answers IDNO to the first message box shown. Exactly one box is expected, and its text must
  // contain "Error: [".
  platform::MessageBoxRecorder boxes({platform::IDNO});
  EXPECT_FALSE(PatchDatabaseIfOld(ctx_, false));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Error: ["), std::string::npos) << boxes.Boxes()[0].text;
  // No NewLog call came before this one, so the whole log since SetUp must be free of "Patch_1".
  EXPECT_EQ(NewLog().find("Patch_1"), std::string::npos);
}

TEST_P(PatchTest, Version20GetsSteps21To32EachLoggedWithItsNumber) {
  const oldlayout::Dialect d = Dialect();
  Build(oldlayout::Version20(d));
  Build(oldlayout::ShippedRows());
  // The two Mod values differ in their last digits, so the exact ModN checks below catch any
  // rounding. The WordID -1 row is there to be removed by step 21.
  Build({"INSERT INTO Extension(ExtText,FtsAppID,NoSearch,FtsMaxSizeKb) VALUES('.jar',0,0,0)",
         "INSERT INTO Path(Path) VALUES('/srv/data/')",
         "INSERT INTO Uri(PathID,UriExtText,ExtText,ExtID,SizeBytes,SizeKB,Modified,ModGen,Mod,IdxWords_SumCt,"
         "IdxWords_Distinct,FtsAppID) VALUES(1,'a.txt','.txt',1,10,1,'2020-01-02 03:04:05',0,132223734450000000,2,2,100)",
         "INSERT INTO Uri(PathID,UriExtText,ExtText,ExtID,SizeBytes,SizeKB,Modified,ModGen,Mod,IdxWords_SumCt,"
         "IdxWords_Distinct,FtsAppID) VALUES(1,'b.log','.log',2,20,1,'2020-01-02 03:04:05',3,132223734460000001,0,0,0)",
         "INSERT INTO FtsWordUsage(WordID,WordText,WordUsage) VALUES(-1,'stale',0)",
         "INSERT INTO FtsWordUsage(WordID,WordText,WordUsage) VALUES(5,'kept',9)",
         "INSERT INTO FtsQueryPlan(CompileChecksum,CompileDurFull,CompileDurIncremental,WildCard,PlanTables,"
         "PlanComplexity,PlanIds) VALUES(1,2,3,'ab*','a',1,'1,2')",
         "INSERT INTO IndexHistory(MachineName,RootDirectory,Duration_MS,Result,FilenamesOnly,CtFilesAdded,"
         "CtFilesDeleted,CtFilesModified,CtErrors,CtWarnings) VALUES('host','',5,'ok',0,1,0,0,0,0)"});
  NewLog();

  ASSERT_TRUE(PatchDatabaseIfOld(ctx_, false));
  const std::string log = NewLog();
  // Expected lines: the start, one "Applying" line for each of steps 21 to 32 in order, and the
  // start of the completion line, whose duration varies.
  std::vector<std::string> lines = {"Patch_1 Start"};
  for (int step = 21; step <= 32; ++step) lines.push_back(StrFormat("  *** Applying Patch 1.%d ***", step));
  lines.push_back("Patch_1 Complete (Dur=");
  for (long at : InOrder(log, lines)) EXPECT_GE(at, 0) << log;
  // The trailing space keeps the search to step 20 exactly.
  EXPECT_EQ(log.find("Applying Patch 1.20 "), std::string::npos);
  EXPECT_EQ(log.find("PreInstall"), std::string::npos) << "a layout with partitions needs no pre-install";
  EXPECT_EQ(Int("SELECT DbVersion FROM IndexInfo"), 32);

  // 21: the usage count column and the negative words go; history has its text.
  EXPECT_FALSE(Has("FtsWordUsage", "WordUsage"));
  // Only "kept" remains: the row with WordID -1 is gone.
  EXPECT_EQ(Str("SELECT WordText FROM FtsWordUsage"), "kept");
  EXPECT_TRUE(Has("IndexHistory", "DiagText"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory"), 1);
  // These seven extensions come out of step 21 with kind 100.
  for (const char* ext : {".cmd", ".sqlcmd", ".sqlsettings", ".files", ".enex", ".js", ".ctl"})
    EXPECT_EQ(Int(StrFormat("SELECT FtsAppID FROM Extension WHERE ExtText='%s'", ext)), 100) << ext;
  // 22: Uri's own extension column goes, the container number comes (0).
  EXPECT_FALSE(Has("Uri", "ExtText"));
  // Both Uri rows written above get ExternalID 0.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri WHERE ExternalID=0"), 2);
  EXPECT_EQ(InGroup("Pictures", ".png"), 1);
  // 24 and 25: the pages and jar readers, the stale setting, no mp4 domain.
  EXPECT_EQ(Str("SELECT FtsAppDesc FROM FtsApp WHERE FtsAppID=803"), "Apple Pages Document");
  EXPECT_EQ(Int("SELECT FtsAppID FROM Extension WHERE ExtText='.pages'"), 803);
  EXPECT_EQ(InFtsExt(".pages"), 1);
  EXPECT_EQ(Int("SELECT FtsAppID FROM Extension WHERE ExtText='.jar'"), 801);
  EXPECT_EQ(InFtsExt(".jar"), 1);
  // Setting 1008 no longer exists.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SysSetting WHERE SettingID=1008"), 0);
  EXPECT_EQ(Int(StrFormat("SELECT COUNT(*) FROM DomainExt WHERE ExtID=%d", ExtId(".mp4"))), 0);
  // 26: plans start over with their second id list.
  EXPECT_TRUE(Has("FtsQueryPlan", "PlanIds2"));
  // The one plan row written above is gone.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsQueryPlan"), 0);
  // 27: the file time moves to ModN, whole.
  EXPECT_FALSE(Has("Uri", "Mod"));
  // Both values equal the old Mod exactly, including b.log's final 1.
  EXPECT_EQ(Int64("SELECT ModN FROM Uri WHERE UriExtText='a.txt'"), 132223734450000000LL);
  EXPECT_EQ(Int64("SELECT ModN FROM Uri WHERE UriExtText='b.log'"), 132223734460000001LL);
  // ModGen keeps the 3 written for b.log.
  EXPECT_EQ(Int("SELECT ModGen FROM Uri WHERE UriExtText='b.log'"), 3);
  // 28: build logs keep their name only.
  EXPECT_EQ(Int("SELECT FtsAppID FROM Extension WHERE ExtText='.tlog'"), 100);
  EXPECT_EQ(Int("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.tlog'"), 0);
  // .tlog keeps kind 100 with a max size of 0 and leaves the full-text list, while .txt stays in
  // it.
  EXPECT_EQ(InFtsExt(".tlog"), 0);
  EXPECT_EQ(InFtsExt(".txt"), 1);
  // 29: markup through the built-in filters, this platform's text types,
  // the file inside a .gz, e-books and the other open documents.
  for (const char* ext : {".html", ".htm", ".xhtml", ".xml", ".xsl"}) {
    // Every markup extension gets kind 700 and a full-text row.
    EXPECT_EQ(Int(StrFormat("SELECT FtsAppID FROM Extension WHERE ExtText='%s'", ext)), 700) << ext;
    EXPECT_EQ(InFtsExt(ext), 1) << ext;
  }
  for (const char* ext : {".sh", ".log", ".ini", ".csv", ".conf", ".sty", ".pyi", ".service", ".desktop", ".awk",
                          ".pp"}) {
    // The text types get kind 100 and a full-text row.
    EXPECT_EQ(Int(StrFormat("SELECT FtsAppID FROM Extension WHERE ExtText='%s'", ext)), 100) << ext;
    EXPECT_EQ(InFtsExt(ext), 1) << ext;
  }
  for (const char* ext : {".epub", ".ott", ".ots", ".otp", ".odg", ".ods", ".odt"}) {
    // The e-book and open document types get kind 802.
    EXPECT_EQ(Int(StrFormat("SELECT FtsAppID FROM Extension WHERE ExtText='%s'", ext)), 802) << ext;
    EXPECT_EQ(InFtsExt(ext), 1) << ext;
  }
  EXPECT_EQ(Int("SELECT FtsAppID FROM Extension WHERE ExtText='.gz'"), 801);
  EXPECT_EQ(InFtsExt(".gz"), 1);
  // Kind 700's overview names the built-in filters.
  EXPECT_NE(Str("SELECT FtsAppOverview FROM FtsApp WHERE FtsAppID=700").find("built-in HTML and XML"),
            std::string::npos);
  // The file rows keep their kind until a reindex reads them again.
  EXPECT_EQ(Int("SELECT FtsAppID FROM Uri WHERE UriExtText='b.log'"), 0);
  // 30: the trigram index of the names, filled with the names stored.
  EXPECT_TRUE(nameindex::Exists(db_));
  // The MATCH query only runs on SQLite. The upper-case query finds the lower-case "b.log", the
  // second Uri row, whose rowid is 2.
  if (IsSqlite()) {
    EXPECT_EQ(Int("SELECT rowid FROM UriName WHERE UriName MATCH '\"B.LO\"'"), 2);
  }
  // 31 and 32: the word indexes hold the counts, in their new form only.
  for (const char* p = schema::kPartitionChars; *p; ++p) {
    const std::string idx = schema::PartitionWordIndex(*p);
    if (IsSqlite()) {
      // Index columns in key order. The string must list WordID, FileID and UseCt exactly in that
      // order.
      EXPECT_EQ(Str("SELECT group_concat(name) FROM (SELECT name FROM pragma_index_info('" + idx + "') ORDER BY seqno)"),
                "WordID,FileID,UseCt")
          << idx;
      // SQLite leaves sql NULL for indexes it creates itself for keys, so this counts only
      // explicitly created indexes; exactly one means the old form is gone.
      EXPECT_EQ(Int("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND tbl_name='" + schema::PartitionTable(*p) +
                    "' AND sql IS NOT NULL"),
                1)
          << idx;
    } else {
      // unnest WITH ORDINALITY keeps the order of indkey, so the columns come back in key order,
      // in lower case.
      EXPECT_EQ(Str("SELECT string_agg(a.attname, ',' ORDER BY k.n) FROM pg_index i CROSS JOIN LATERAL "
                    "unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) JOIN pg_attribute a ON "
                    "a.attrelid=i.indrelid AND a.attnum=k.attnum WHERE i.indexrelid=to_regclass(lower('" + idx + "'))"),
                "wordid,fileid,usect")
          << idx;
    }
  }
}

// --- The oldest layout ----------------------------------------------------------

// One file of the old index: its row, its words, and (when it is still on
// disk) its text.
struct OldFile {
  const char* name;       // without extension
  const char* ext;        // as the file has it
  // Only files with text are written to disk and given a time.
  const char* text;       // on disk now; nullptr: the file is gone
  int storedSize;         // size in the old row; -1: the size on disk
  // Fill writes one count row per word, each with UseCt 2.
  std::vector<const char*> words;  // the old row's words
  int distinct;           // FileIndex.IdxWords_Distinct; -1: no FileIndex row
};

// Builds the oldest layout over real files under tree_, then patches, reindexes and searches them.
class OldLayoutTest : public PatchTest {
 protected:
  void SetUp() override {
    PatchTest::SetUp();
    if (HasFatalFailure()) return;
    // A fresh directory under the fixture's home. Its path ends in '/' and is stored as the only
    // Path row.
    tree_ = home_->Dir() + "tree/";
    std::filesystem::create_directories(tree_);
  }

  // Writes the files, sets their time to `modified` and fills the old
  // tables: paths, rows, words and their counts.
  void Fill(const std::vector<OldFile>& files, std::time_t modified) {
    // The time goes through the file-time conversion and back to text, so Modified holds what the
    // converter itself writes.
    const std::string when = CFileTimeConvert::FromFT(CFileTimeConvert::ToFT(modified));
    // Being the first Path row, it is the PathID 1 that every Uri row below uses. FileID 999
    // belongs to no Uri row.
    Build({"INSERT INTO Path(Path) VALUES('" + tree_ + "')",
           "INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('" + tree_ + "',1)",
           "INSERT INTO SettingPathOmit(IdxPath) VALUES('Temp')",
           "INSERT INTO FileIndex(FileID,IdxMd,IdxWords_Distinct) VALUES(999,1,1)"});
    // The set holds each word once: the four files' words give 6 distinct FtsWord rows, since
    // alpha and golf repeat.
    std::set<std::string> words;
    for (const OldFile& f : files) words.insert(f.words.begin(), f.words.end());
    for (const std::string& w : words) Build({"INSERT INTO FtsWord(WordText) VALUES('" + w + "')"});

    for (const OldFile& f : files) {
      const std::string name = std::string(f.name) + f.ext;
      int size = f.storedSize;
      if (f.text) {
        std::ofstream(tree_ + name, std::ios::binary) << f.text;
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        // Sets both the access and modification times to modified, so the file on disk matches the
        // stored time.
        ASSERT_EQ(utimensat(AT_FDCWD, (tree_ + name).c_str(), times, 0), 0);
        // With -1 the disk size is used, for example 18 bytes for "alpha bravo 4ever\n".
        if (size < 0) size = static_cast<int>(std::string(f.text).size());
      }
      std::string lower = f.ext;
      // Lower-cased for the lookup only, so ".TXT" finds the ".txt" row while the Uri row keeps
      // ".TXT".
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const int extId = ExtId(lower);
      // The name is bound to the ? placeholder, so a name with a quote, like O'Brien Memo, goes in
      // unescaped.
      db_.Prep_Set_s(255, f.name);
      // SizeKB is 1 for two bytes or more and 0 below that. IdxWords_SumCt is the number of words
      // listed for the file.
      ASSERT_TRUE(db_.Exec_NoRowCt(
          StrFormat("INSERT INTO Uri(PathID,Uri,ExtText,ExtID,SizeBytes,SizeKB,Modified,Created,IdxWords_SumCt,"
                    "FtsAppID) VALUES(1,?,'%s',%d,%d,%d,'%s','%s',%d,100)",
                    f.ext, extId, size, size >= 2 ? 1 : 0, when.c_str(), when.c_str(),
                    static_cast<int>(f.words.size())),
          Report::kSilent))
          << db_.LastStatus().message();
      int fileId = 0;
      // Reads back the FileID just assigned, which the count and FileIndex rows refer to.
      ASSERT_TRUE(db_.QueryIdentity(fileId, Report::kSilent));
      for (const char* w : f.words)
        Build({StrFormat("INSERT INTO FtsWordCount(WordID,FileID,UseCt) SELECT WordID,%d,2 FROM FtsWord WHERE "
                         "WordText='%s'",
                         fileId, w)});
      if (f.distinct >= 0)
        Build({StrFormat("INSERT INTO FileIndex(FileID,IdxMd,IdxWords_Distinct) VALUES(%d,7,%d)", fileId, f.distinct)});
    }
  }

  // A full reindex of the index paths, as the Reindex role runs it.
  void Reindex() {
    // Wires the same services the reindex uses: path manager, database settings, the application
    // settings and a file finder on this database.
    CPathMgr paths;
    ASSERT_TRUE(paths.Reload(&db_));
    CDbSysSettings dbSettings;
    ASSERT_TRUE(dbSettings.Load(db_));
    AppServices app;
    app.db = &db_;
    app.log = log_.get();
    app.paths = &paths;
    app.dbSettings = &dbSettings;
    app.settings = &settings_;
    MFileFind finder;
    finder.Init(&db_, log_.get());
    // Starts out as kFailed, so only a run that reports completion passes.
    ReindexEnd end = ReindexEnd::kFailed;
    _ReindexDb(app, {.mode = rlNoLock, .finder = &finder, .end = &end});
    ASSERT_EQ(end, ReindexEnd::kCompleted);
  }

  // The files a search lists, by name.
  std::set<std::string> Search(const std::string& text) {
    // Runs a search the way the result list does and collects the names shown.
    MListCtrlDb2 list;
    list.Setup_SetMinMax(500, 40000);
    CSearchEngine engine;
    engine.SetDatabase(&db_);
    engine.SetList(&list);
    CSearchQuery query;
    std::string description, sql, diag;
    // Compiles the text into the query that QueryIndex then runs.
    engine.Compile(query, text, false, description);
    CMapIntToInt removed(97);
    CMapStrToInt extCounts(1021);
    CDoubleArray scores;
    MAdoRec rs;
    SearchRequest req;
    req.removedRows = &removed;
    req.extCounts = &extCounts;
    req.scores = &scores;
    req.rs = &rs;
    req.sql = &sql;
    req.log = log_.get();
    req.query = &query;
    req.diagText = &diag;
    // Tells the search how many Uri rows the index holds.
    req.filesInIndex = db_.QueryRowCt("Uri");
    // The list takes its row limit from the request's default maxRows.
    list.Set_RowLimit(req.maxRows);
    EXPECT_EQ(engine.QueryIndex(req), kSearchCompleted) << text << ": " << sql;
    std::set<std::string> names;
    // Names are read from the name column, so a set of names is compared, ignoring order.
    for (int row = 0; row < list.GetItemCount(); ++row) names.insert(list.GetItemText(row, MListCtrlDb2::kColName));
    return names;
  }

  // The directory of the old files, with a trailing '/'.
  std::string tree_;
};

TEST_P(OldLayoutTest, Version13KeepsItsRowsThenIndexesAndSearches) {
  const oldlayout::Dialect d = Dialect();
  Build(oldlayout::Version13(d));
  Build(oldlayout::ShippedRows());
  std::tm when{};
  when.tm_year = 121, when.tm_mon = 2, when.tm_mday = 4, when.tm_hour = 17, when.tm_min = 6, when.tm_sec = 7;
  // A tm_isdst of -1 lets mktime decide whether daylight time applies.
  when.tm_isdst = -1;
  const std::time_t modified = std::mktime(&when);
  // notes is unchanged on disk. O'Brien Memo has an upper-case extension and no FileIndex row.
  // changed is stored as 3 bytes with the word golf, but holds 13 bytes of other words. gone
  // exists only as rows.
  Fill({{"notes", ".txt", "alpha bravo 4ever\n", -1, {"alpha", "bravo", "4ever"}, 3},
        {"O'Brien Memo", ".TXT", "charlie delta\n", -1, {"charlie", "delta"}, -1},
        {"changed", ".txt", "echo foxtrot\n", 3, {"golf"}, 1},
        {"gone", ".txt", nullptr, 9, {"golf", "alpha"}, 2}},
       modified);
  Build({"INSERT INTO FtsWordUsage(WordID,WordText,WordUsage) VALUES(1,'alpha',4)",
         "INSERT INTO IndexHistory(MachineName,RootDirectory,Duration_MS,Result,FilenamesOnly,CtFilesAdded,"
         "CtFilesDeleted,CtFilesModified,CtErrors,CtWarnings) VALUES('host','',5,'ok',0,4,0,0,0,0)"});
  const int counts = Int("SELECT COUNT(*) FROM FtsWordCount");
  // 3 + 2 + 1 + 2 words give 8 count rows.
  ASSERT_EQ(counts, 8);
  NewLog();

  // This time the pass is expected to run PreInstall before the patches and PostInstall after
  // them.
  ASSERT_TRUE(PatchDatabaseIfOld(ctx_, true));
  const std::string log = NewLog();
  std::vector<std::string> lines = {"PreInstall Start", "PreInstall Complete", "Patch_1 Start"};
  for (int step = 14; step <= 30; ++step) {
    lines.push_back(StrFormat("  *** Applying Patch 1.%d ***", step));
    if (step == 20) {
      // At step 20 all 4 rows get their time, but only 3 get a distinct count, because O'Brien
      // Memo has no FileIndex row.
      lines.push_back("URI.Mod: 4 of 4 records updated");
      lines.push_back("URI.IdxWords_Distinct: 3 of 4 records updated");
    }
  }
  for (const char* l : {"Patch_1 Complete", "PostInstall Start", "PostInstall complete"}) lines.push_back(l);
  for (long at : InOrder(log, lines)) EXPECT_GE(at, 0) << log;
  // No line anywhere in the log may contain "Fail".
  EXPECT_EQ(log.find("Fail"), std::string::npos) << log;

  // The layout is the current one.
  EXPECT_EQ(Int("SELECT DbVersion FROM IndexInfo"), 32);
  for (const char* table : {"FtsWordCount", "FileIndex", "LockAccessDb", "ErrorLog", "ErrorType", "FtsNoiseWord"})
    EXPECT_FALSE(ic::TableExists(db_, table)) << table;
  for (const char* column : {"Uri", "ExtText", "Created", "Mod"}) EXPECT_FALSE(Has("Uri", column)) << column;
  for (const char* column : {"UriExtText", "ModN", "ModGen", "IdxWords_Distinct", "ExternalID"})
    EXPECT_TRUE(Has("Uri", column)) << column;
  std::vector<std::string> partitions;
  ASSERT_TRUE(db_.GetFtsWordCount_TableNames(partitions));
  // The old single count table is now split into 27 partition tables.
  EXPECT_EQ(partitions.size(), 27u);
  for (const char* index : {schema::kIdxUriUriExtText, schema::kIdxUriExtID, schema::kIdxUriPathID,
                            schema::kUdxPathPath, schema::kUdxFtsWordWordText})
    EXPECT_TRUE(ic::IndexExists(db_, "", index)) << index;
  EXPECT_EQ(Str("SELECT Value FROM SysSetting WHERE SettingID=14"), "1");

  // Every row the new layout keeps is still there, converted.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri"), 4);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Path"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SettingPath"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SettingPathOmit"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM IndexHistory WHERE MachineName='host'"), 1);
  // The 6 distinct words survive the upgrade.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsWord"), 6);
  int moved = 0;
  for (const std::string& p : partitions) moved += Int("SELECT COUNT(*) FROM " + p);
  // All 8 count rows are found across the partitions.
  EXPECT_EQ(moved, counts);
  // Its count row lands in ftsWordCount_0.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_0 C JOIN FtsWord W ON W.WordID=C.WordID WHERE W.WordText='4ever'"),
            1);
  // golf is counted once for changed and once for gone, so ftsWordCount_g holds those 2 rows.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ftsWordCount_g"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri WHERE UriExtText='O''Brien Memo.TXT'"), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri WHERE UriExtText='notes.txt' AND IdxWords_Distinct=3"), 1);
  // Although it had no FileIndex row, O'Brien Memo ends with 2, the number of its words.
  EXPECT_EQ(Int("SELECT IdxWords_Distinct FROM Uri WHERE UriExtText='O''Brien Memo.TXT'"), 2);
  EXPECT_EQ(Int64("SELECT MIN(ModN) FROM Uri"), static_cast<int64_t>(CFileTimeConvert::ToFT(modified)));
  // Every ModN equals modified in file time.
  EXPECT_EQ(Int64("SELECT MAX(ModN) FROM Uri"), static_cast<int64_t>(CFileTimeConvert::ToFT(modified)));
  // Settings 2, 12 and 1008 are removed, and setting 3 reads "2048".
  EXPECT_EQ(Int("SELECT COUNT(*) FROM SysSetting WHERE SettingID IN (2,12,1008)"), 0);
  EXPECT_EQ(Str("SELECT Value FROM SysSetting WHERE SettingID=3"), "2048");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsWordUsage"), 0) << "the usage cache starts over";
  // File types of the upgrade.
  EXPECT_EQ(Int("SELECT FtsAppID FROM Extension WHERE ExtText='.pdf'"), 200);  // Poppler
  EXPECT_EQ(Int("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.pdf'"), 16000);
  EXPECT_EQ(Int("SELECT FtsAppID FROM Extension WHERE ExtText='.zip'"), 801);
  EXPECT_EQ(Int("SELECT FtsAppID FROM Extension WHERE ExtText='.odt'"), 802);
  EXPECT_EQ(Int("SELECT FtsAppID FROM Extension WHERE ExtText='.wav'"), 500);
  EXPECT_EQ(Int("SELECT FtsMaxSizeKb FROM Extension WHERE ExtText='.wav'"), -1);
  // Each of these types ends in the full-text list.
  for (const char* ext : {".zip", ".odt", ".odp", ".pdf", ".pages", ".jar", ".txt", ".log"})
    EXPECT_EQ(InFtsExt(ext), 1) << ext;
  EXPECT_EQ(Str("SELECT FtsAppDesc FROM FtsApp WHERE FtsAppID=800"), "Microsoft: Word Docx");
  EXPECT_EQ(Str("SELECT FtsAppDesc FROM FtsApp WHERE FtsAppID=1000"), "PDF: General");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM FtsApp WHERE FtsAppID IN (801,802,803)"), 3);
  EXPECT_EQ(InGroup("Development: C/C++/C#", ".cs"), 1);
  // No group keeps the old name with "Cno" in it.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DomainGroup WHERE Grp='Development: C/C++/Cno'"), 0);
  EXPECT_EQ(InGroup("Pictures", ".png"), 1);
  EXPECT_EQ(InGroup("Video", ".mp4"), 0);

  // Indexed again: unchanged files keep the words they had, a changed file
  // is read again, a new one added, a vanished one removed.
  Reindex();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Uri"), 3);
  // gone also had alpha, but only notes still holds it.
  EXPECT_EQ(Search("alpha"), (std::set<std::string>{"notes.txt"}));
  EXPECT_EQ(Search("charlie"), (std::set<std::string>{"O'Brien Memo.TXT"}));
  // changed's stored size of 3 differs from the 13 bytes on disk, and it is expected to be read
  // again.
  EXPECT_EQ(Search("echo"), (std::set<std::string>{"changed.txt"}));
  // No file keeps golf: changed was read again and gone was removed.
  EXPECT_TRUE(Search("golf").empty());
  // A new file, written with the current time.
  std::ofstream(tree_ + "fresh.txt") << "hotel india\n";
  Reindex();
  EXPECT_EQ(Search("hotel"), (std::set<std::string>{"fresh.txt"}));
  // notes keeps its words through a second reindex.
  EXPECT_EQ(Search("bravo"), (std::set<std::string>{"notes.txt"}));
}

// Runs every TEST_P of each suite once for each engine.
LW_BOTH_ENGINES(PatchTest);
LW_BOTH_ENGINES(OldLayoutTest);

}  // namespace
