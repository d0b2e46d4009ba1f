// The path list editors, the defaults and their first use on a new index,
// on both engines.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "index/FirstUse.h"
#include "IndexDbFixture.h"
#include "index/MapPath.h"
#include "index/PathDefaults.h"
#include "index/PathsCommand.h"
#include "paths/PathMgr.h"

namespace {

using Rows = std::multiset<std::string>;

// Exercises the path list editor in its two modes, index paths (false) and omit folder names
// (true), against a fresh index database. Each test fills editors in memory, writes them with
// SaveData or SavePathLists, and reads the rows back through the fixture's StoredPaths, as
// path|flag text, and StoredOmits. Refusals are checked as the message boxes the fixture collects,
// in the order they were shown. The later tests build the default lists from an existence check,
// then run first use, which stores them once, picks the full-text extensions and indexes nothing.
class PathListsTest : public IndexDbTest {};

TEST_P(PathListsTest, AddingTheSameTextInAnyCaseIsRefused) {
  CMap_Path paths(false), omits(true);
  ASSERT_TRUE(paths.Add("/srv/data/"));
  // Case and blanks at either end are ignored when matching, so this counts as the stored
  // /srv/data/ and shows the first box.
  EXPECT_FALSE(paths.Add(" /srv/DATA/ "));
  ASSERT_TRUE(omits.Add("Temp"));
  EXPECT_FALSE(omits.Add("TEMP"));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Your requested Path was added earlier.",
                                                  "Your requested Folder was added earlier."}));
  EXPECT_EQ(paths.LiveCount(), 1);
  EXPECT_FALSE(paths.Add("/srv/data/", 1, true));  // the defaults add quietly
  // Still two boxes: the quiet refusal added none.
  EXPECT_EQ(boxes_->Boxes().size(), 2u);
}

TEST_P(PathListsTest, SavesInsertsUpdatesAndDeletes) {
  CMap_Path paths(false), omits(true);
  // Apostrophes in names check that each value is quoted correctly in the SQL the save builds.
  ASSERT_TRUE(paths.Add("/home/o'neil/"));
  // The second argument is the include-files flag, stored after the bar; an entry added without it
  // is stored with 1.
  ASSERT_TRUE(paths.Add("/home/o'neil/tmp/", 0));
  ASSERT_TRUE(omits.Add("O'Brien"));
  std::string errors;
  EXPECT_TRUE(paths.SaveData(&db_, errors));
  EXPECT_TRUE(omits.SaveData(&db_, errors));
  EXPECT_EQ(errors, "");
  EXPECT_EQ(StoredPaths(), (Rows{"/home/o'neil/|1", "/home/o'neil/tmp/|0"}));
  EXPECT_EQ(StoredOmits(), (Rows{"O'Brien"}));
  // Saved entries are stored ones now: saving again writes nothing.
  EXPECT_FALSE(paths.SaveData(&db_, errors));
  EXPECT_EQ(StoredPaths().size(), 2u);

  // A second editor sees the stored rows, flips one and removes the other.
  CMap_Path again(false);
  ASSERT_TRUE(again.LoadAll(&db_));
  ASSERT_TRUE(again.LoadAll(&db_));  // an identity already held is not loaded twice
  ASSERT_EQ(again.LiveCount(), 2);
  // Lookup ignores case, so the upper-case text still finds the stored row.
  const CMap_Path::Entry* tmp = again.FindText("/HOME/O'NEIL/TMP/");
  ASSERT_NE(tmp, nullptr);
  // Rows read back from the database carry the positive ID that later edits use to name them.
  EXPECT_GT(tmp->idxPathID, 0);
  ASSERT_TRUE(again.SetIncludeFiles(tmp->idxPathID, 1));
  // Removal matches without case, too; the stored row is marked for deletion and dropped on the
  // next save.
  ASSERT_TRUE(again.Remove("/home/O'Neil/"));
  EXPECT_TRUE(again.SaveData(&db_, errors));
  EXPECT_EQ(errors, "");
  // One save both deletes the removed row and updates the flipped flag on the other.
  EXPECT_EQ(StoredPaths(), (Rows{"/home/o'neil/tmp/|1"}));
}

TEST_P(PathListsTest, RemovedEntriesComeBackWithTheirIdentity) {
  CMap_Path paths(false);
  ASSERT_TRUE(paths.Add("/data/"));
  std::string errors;
  ASSERT_TRUE(paths.SaveData(&db_, errors));
  // The ID assigned when the row was stored; the revived entry must keep it rather than get a new
  // one.
  int id = paths.FindText("/data/")->idxPathID;

  ASSERT_TRUE(paths.Remove("/DATA/"));
  // A second removal of the same text fails.
  EXPECT_FALSE(paths.Remove("/data/")) << "already removed";
  ASSERT_TRUE(paths.Add("/data/", 0));  // revived, with the new flag
  EXPECT_EQ(paths.FindText("/data/")->idxPathID, id);
  ASSERT_TRUE(paths.Add("/new/"));
  ASSERT_TRUE(paths.Remove("/new/"));  // a new entry is simply dropped
  EXPECT_EQ(paths.FindText("/new/"), nullptr);
  // Only /data/ is written, with its new flag 0; the dropped /new/ never reaches the table.
  EXPECT_TRUE(paths.SaveData(&db_, errors));
  EXPECT_EQ(StoredPaths(), (Rows{"/data/|0"}));
}

TEST_P(PathListsTest, ErrorTexts) {
  CMap_Path paths(false), omits(true);
  std::string errors;
  // Each failure below shows one box, in this order, and returns false.
  EXPECT_FALSE(paths.LoadAll(nullptr));
  EXPECT_FALSE(paths.SaveData(nullptr, errors));
  EXPECT_FALSE(paths.SetIncludeFiles(77, 0));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "Error in CMap_Path:  Could not LoadAll because Database is NULL!",
                            "CMap_Path Error: SaveData failed because Database is NULL!",
                            "Cannot edit Path!  Provided nPathID=77 cannot be located.\r\n\r\nPlease report this error!",
                        }));

  // Every failed statement is named; the others still run.
  ASSERT_TRUE(db_.Exec_NoRowCt("DROP TABLE SettingPathOmit", Report::kSilent));
  // Once the table is dropped, each insert fails, but the save goes on to the next one.
  ASSERT_TRUE(omits.Add("a'b"));
  ASSERT_TRUE(omits.Add("c"));
  // SaveData returns false and appends one line per failed statement to errors, ending in CR LF;
  // the value a'b appears quoted as 'a''b'.
  EXPECT_FALSE(omits.SaveData(&db_, errors));
  EXPECT_EQ(errors,
            "Path Error: SQL failed: [INSERT INTO SettingPathOmit(IdxPath) VALUES('a''b')]\r\n"
            "Path Error: SQL failed: [INSERT INTO SettingPathOmit(IdxPath) VALUES('c')]\r\n");
}

TEST_P(PathListsTest, ListRowsAreSortedAndTellWhetherTheFolderExists) {
  // The fixture's folder ends in a slash, so adding a name and a slash gives a child folder.
  std::string here = home_->Dir();
  CMap_Path paths(false);
  // b/ is never created on disk, so its row reports exists as 0; the fixture's own folder exists
  // and reports 1.
  ASSERT_TRUE(paths.Add(here + "b/", 0));
  ASSERT_TRUE(paths.Add(here));
  ASSERT_TRUE(paths.Add(here + "A/"));
  int selected = 7;
  // FillList overwrites the selected index: here it ends as 2, the one highlighted row, and on an
  // empty list as -1.
  auto rows = paths.FillList(selected);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(rows[0].idxPath, here);
  EXPECT_EQ(rows[0].include, "Include");
  EXPECT_EQ(rows[0].exists, "1");
  EXPECT_FALSE(rows[0].highlight);
  EXPECT_EQ(rows[1].idxPath, here + "A/");
  EXPECT_EQ(rows[2].idxPath, here + "b/");
  EXPECT_EQ(rows[2].include, "Omit");
  EXPECT_EQ(rows[2].exists, "0");
  EXPECT_TRUE(rows[2].highlight);
  CMap_Path empty(true);
  EXPECT_TRUE(empty.FillList(selected).empty());
  EXPECT_EQ(selected, -1);
}

TEST_P(PathListsTest, SavingBothListsIsAllOrNothing) {
  CMap_Path paths(false), omits(true);
  ASSERT_TRUE(omits.Add("Temp"));
  // Omit names alone are refused: at least one index path is required, and nothing is written.
  EXPECT_FALSE(SavePathLists(db_, paths, omits, nullptr).ok());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"At least one path must be included.  Please press [Add] or [Defaults]."}));
  EXPECT_TRUE(StoredOmits().empty());

  ASSERT_TRUE(paths.Add("/srv/"));
  // Renaming the omit table makes every omit insert fail after the index paths have been written.
  ASSERT_TRUE(db_.Exec_NoRowCt("ALTER TABLE SettingPathOmit RENAME TO Gone", Report::kSilent));
  util::StatusOr<bool> wrote = SavePathLists(db_, paths, omits, nullptr);
  std::string errors = wrote.status().message();
  EXPECT_FALSE(wrote.ok());
  EXPECT_NE(errors.find("Path Error: SQL failed: [INSERT INTO SettingPathOmit"), std::string::npos) << errors;
  // Both lists are saved in one transaction, so the failed omit inserts undo the path insert, and
  // the transaction is closed afterwards.
  EXPECT_TRUE(StoredPaths().empty()) << "the index path was rolled back";
  EXPECT_FALSE(db_.IsInTrans());

  ASSERT_TRUE(db_.Exec_NoRowCt("ALTER TABLE Gone RENAME TO SettingPathOmit", Report::kSilent));
  CMap_Path paths2(false), omits2(true);
  ASSERT_TRUE(paths2.Add("/srv/"));
  ASSERT_TRUE(omits2.Add("Temp"));
  CPathMgr mgr;
  // With a manager passed in, a successful save reloads its rules, so DetermineOp sees the new
  // path at once.
  wrote = SavePathLists(db_, paths2, omits2, &mgr);
  EXPECT_TRUE(wrote.ok());
  EXPECT_TRUE(*wrote);
  EXPECT_EQ(wrote.status().message(), "");
  EXPECT_EQ(mgr.DetermineOp("/srv/a/"), pmIndex) << "the rules were reloaded";
  EXPECT_FALSE(mgr.ContainsOmitFolder("/srv/temp/"));
}

TEST_P(PathListsTest, DefaultsExcludeOnlyTheSystemTreesThatExist) {
  CMap_Path paths(false), omits(true);
  std::set<std::string> existing = {"/usr/", "/proc/", "/tmp/", "/home/me/.local/share/Lookwise5.6/"};
  // The callback stands in for the disk check: only trees it reports are added as excluded (flag
  // 0), next to the root / included with flag 1; the program folder passed in is among them here.
  BuildDefaultPaths(paths, omits, "/home/me/.local/share/Lookwise5.6/",
                    [&](const std::string& p) { return existing.count(p) > 0; });
  std::set<std::string> got;
  for (const auto& e : paths.Entries()) got.insert(e.idxPath + "|" + std::to_string(e.includeFiles));
  EXPECT_EQ(got, (std::set<std::string>{"/|1", "/usr/|0", "/proc/|0", "/tmp/|0",
                                        "/home/me/.local/share/Lookwise5.6/|0"}));
  std::vector<std::string> names;
  for (const auto& e : omits.Entries()) names.push_back(e.idxPath);
  // Omit names come in the same order as DefaultOmitNames.
  EXPECT_EQ(names, DefaultOmitNames());
  EXPECT_EQ(names.size(), 29u);
  EXPECT_EQ(names.front(), "Application Data");
  EXPECT_EQ(names[22], "Config.msi");
}

TEST_P(PathListsTest, DefaultsReplaceTheListsButKeepStoredRowsThatAreDefaults) {
  CMap_Path paths(false), omits(true);
  // The root is stored with flag 0 and the omit name in lower case, so the defaults must update
  // the first and match the second without case.
  ASSERT_TRUE(paths.Add("/", 0));
  ASSERT_TRUE(paths.Add("/home/me/"));
  ASSERT_TRUE(omits.Add("temp"));
  ASSERT_TRUE(omits.Add("Mine"));
  ASSERT_TRUE(SavePathLists(db_, paths, omits, nullptr).ok());
  int rootId = paths.FindText("/")->idxPathID;
  // Found through a different case than the stored temp.
  int tempId = omits.FindText("Temp")->idxPathID;

  CMap_Path p2(false), o2(true);
  ASSERT_TRUE(p2.LoadAll(&db_));
  ASSERT_TRUE(o2.LoadAll(&db_));
  // Only /usr/ exists according to this callback, so it is the only excluded tree added.
  BuildDefaultPaths(p2, o2, "", [](const std::string& p) { return p == "/usr/"; });
  util::StatusOr<bool> wrote = SavePathLists(db_, p2, o2, nullptr);
  ASSERT_TRUE(wrote.ok()) << wrote.status().message();
  // /home/me/ is not a default and is removed; the root keeps its row and ID and has its flag
  // changed to 1.
  EXPECT_EQ(StoredPaths(), (Rows{"/|1", "/usr/|0"}));
  EXPECT_EQ(p2.FindText("/")->idxPathID, rootId);
  Rows omitRows = StoredOmits();
  // An omit name that is not a default is removed.
  EXPECT_EQ(omitRows.count("Mine"), 0u);
  EXPECT_EQ(omitRows.count("temp"), 1u) << "kept as stored, not added again";
  EXPECT_EQ(omitRows.count("Temp"), 0u);
  EXPECT_EQ(o2.FindText("temp")->idxPathID, tempId);
  EXPECT_EQ(omitRows.size(), DefaultOmitNames().size());
}

TEST_P(PathListsTest, FirstUseStoresTheDefaultsOnceAndIndexesNothing) {
  bool needed = false;
  ASSERT_TRUE(NeedsFirstUseDefaults(db_, &needed));
  EXPECT_TRUE(needed);
  std::string programFolder = home_->Lookwise();
  util::Status saved = StoreFirstUseDefaults(db_, programFolder, nullptr);
  ASSERT_TRUE(saved.ok()) << saved.message();

  Rows expected = {"/|1"};
  // Which excluded trees are stored depends on which folders exist on this machine, so the
  // expected rows are built with the same check.
  for (const std::string& tree : DefaultExcludedTrees())
    if (IsRealFolder(tree)) expected.insert(tree + "|0");
  expected.insert(programFolder + "|0");
  Rows stored = StoredPaths();
  // The operating system's own folders may add entries already listed.
  EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), std::set<std::string>(expected.begin(), expected.end()));
  EXPECT_EQ(stored.size(), std::set<std::string>(stored.begin(), stored.end()).size()) << "no duplicates";
  for (const std::string& tree : DefaultExcludedTrees())
    if (!IsRealFolder(tree)) {
      EXPECT_EQ(stored.count(tree + "|0"), 0u) << tree;
    }
  // Each default omit name is stored once.
  EXPECT_EQ(StoredOmits(), Rows(DefaultOmitNames().begin(), DefaultOmitNames().end()));

  std::set<std::string> fullText;
  // The full-text set is the join of FtsExt with Extension, read back as extension texts.
  db_.m_arReader.ForEachRow("SELECT E.ExtText FROM FtsExt F JOIN Extension E ON E.ExtID=F.ExtID", [&](MAdoRec& r) {
    fullText.insert(r.Get_s(0));
    return true;
  });
  for (const char* ext : {".txt", ".pdf", ".docx", ".doc", ".html", ".zip", ".odt", ".pst", ".css"})
    EXPECT_EQ(fullText.count(ext), 1u) << ext;
  // This platform's logs, settings, scripts and XML are read; build files
  // of other systems are not.
  for (const char* ext : {".xml", ".log", ".ini", ".csv", ".sh", ".epub", ".gz"})
    EXPECT_EQ(fullText.count(ext), 1u) << ext;
  // These are stored in Extension but must not be in the full-text set.
  for (const char* ext : {".tlog", ".sln", ".vcproj"}) EXPECT_EQ(fullText.count(ext), 0u) << ext;

  // First use only writes settings: no Uri or Path row is made.
  EXPECT_EQ(db_.QueryRowCt("Uri"), 0);
  EXPECT_EQ(db_.QueryRowCt("Path"), 0);

  // A second start finds the lists and changes nothing, even after the
  // user emptied the omit folders.
  ASSERT_TRUE(NeedsFirstUseDefaults(db_, &needed));
  EXPECT_FALSE(needed);
  ASSERT_TRUE(db_.Exec_NoRowCt("DELETE FROM SettingPathOmit", Report::kSilent));
  ASSERT_TRUE(StoreFirstUseDefaults(db_, programFolder, nullptr).ok());
  // Same rows as after the first run: nothing was added or duplicated.
  EXPECT_EQ(StoredPaths(), stored);
  EXPECT_TRUE(StoredOmits().empty());
}

TEST_P(PathListsTest, FullTextDefaultsNeedTheExtensionTable) {
  std::vector<int> ids;
  // Returns 1 here, with the IDs of the full-text extensions and no ID twice.
  ASSERT_EQ(GetDefaultFullTextExts(db_, ids, nullptr), 1);
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << "each extension once";

  ASSERT_TRUE(db_.Exec_NoRowCt("ALTER TABLE Extension RENAME TO Ext2", Report::kSilent));
  // With the Extension table renamed away, it returns 2 and leaves the list empty.
  EXPECT_EQ(GetDefaultFullTextExts(db_, ids, nullptr), 2);
  EXPECT_TRUE(ids.empty());
  // First use fails as a whole, and no index path is left behind.
  EXPECT_FALSE(StoreFirstUseDefaults(db_, "", nullptr).ok());
  EXPECT_TRUE(StoredPaths().empty()) << "nothing stored without the full-text set";
}

LW_BOTH_ENGINES(PathListsTest);

}  // namespace
