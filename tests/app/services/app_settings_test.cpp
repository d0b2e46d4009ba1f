// The per-user options record: defaults, the row limit, what loading writes
// back, what saving writes, the single-value writers, the update-check day
// count and where the program folder is.
#include "services/AppSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace fs = std::filesystem;

namespace {

// Every value these tests read or write lives under this one store key.
constexpr const char* kKey = "SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings";
// Seconds in a day, used to build check times a whole number of days before now_.
constexpr std::time_t kDay = 24 * 60 * 60;

// Each test gets a fresh temporary root with the XDG, HOME and TMPDIR variables pointed inside it.
// LOOKWISE_HOME is unset, so the default program folder is DataFolder().
class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array rather
    // than a literal.
    char pattern[] = "/tmp/lw-settings-test-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* sub : {"config", "home", "data", "runtime", "tmp"}) fs::create_directories(root_ / sub);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    unsetenv("LOOKWISE_HOME");
    // The main store lives at config/registry. Tests that need an empty profile create further
    // store files beside it.
    store_ = std::make_unique<platform::RegistryStore>((root_ / "config" / "registry").string());
  }
  // The store is released before its folder is removed. LOOKWISE_HOME is cleared again because
  // ProgramFolder sets it.
  void TearDown() override {
    store_.reset();
    unsetenv("LOOKWISE_HOME");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // ValueNames order is not relied on; sorting allows comparison with a fixed list.
  std::vector<std::string> SortedValueNames() {
    auto names = store_->ValueNames(kKey);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The expected default folder: XDG_DATA_HOME plus "Lookwise5.6/", always with a trailing slash.
  std::string DataFolder() const { return (root_ / "data").string() + "/Lookwise5.6/"; }

  fs::path root_;
  std::unique_ptr<platform::RegistryStore> store_;
  // A fixed clock is passed to Load and DaysSinceLastCheck, so day counts never depend on the real
  // time.
  const std::time_t now_ = 1700000000;
};

TEST_F(AppSettingsTest, FreshProfileLoadsDefaultsAndWritesWhatStartupNeeds) {
  CAppSettings s;
  util::Status loaded = s.Load(*store_, now_);
  ASSERT_TRUE(loaded.ok()) << loaded.message();

  EXPECT_EQ(s.srchPgDomSel, -1);
  EXPECT_FALSE(s.autoIndex);
  EXPECT_TRUE(s.optSimp);
  EXPECT_TRUE(s.srchCache);
  EXPECT_EQ(s.optMaxRows, 5000);
  EXPECT_FALSE(s.logSql || s.logApp || s.logFcl || s.logFilenames);
  EXPECT_TRUE(s.srchBeepOnRes);
  EXPECT_FALSE(s.showSearchDiag);
  EXPECT_TRUE(s.resAutoWidth);
  EXPECT_TRUE(s.resDetails);
  EXPECT_EQ(s.fvShow, 2);
  EXPECT_FALSE(s.fvShowExif || s.expShowHid || s.fvShowViewerSel || s.fvShowStatusBar);
  EXPECT_FALSE(s.autoUpdate);
  EXPECT_TRUE(s.initialCompact);
  EXPECT_EQ(s.dbPath, DataFolder());
  EXPECT_EQ(s.LogFolder(), DataFolder() + "Logs/");

  // Only these three are written by a load.
  EXPECT_EQ(SortedValueNames(), (std::vector<std::string>{"AutoUpdate_LastCheck", "DBPath", "InitialCompact"}));
  // Load stores the check time as FormatCheckTime(now_). That is why an hour later the rounded-up
  // count is 1 rather than a large value.
  std::string lastCheck, dbPath;
  uint32_t compact = 0;
  ASSERT_TRUE(store_->GetString(kKey, "AutoUpdate_LastCheck", &lastCheck));
  EXPECT_EQ(lastCheck, CAppSettings::FormatCheckTime(now_));
  ASSERT_TRUE(store_->GetDword(kKey, "InitialCompact", &compact));
  EXPECT_EQ(compact, 1u);
  ASSERT_TRUE(store_->GetString(kKey, "DBPath", &dbPath));
  EXPECT_EQ(dbPath, DataFolder());

  // The first start counts as a check: an hour later it is one day (rounded
  // up), far from the seven that start a weekly check.
  EXPECT_EQ(s.DaysSinceLastCheck(now_ + 3600), 1);
}

// Each stored value is read into its field, and any nonzero DWORD reads as true: FVShowStatusBar 7
// gives true.
TEST_F(AppSettingsTest, StoredValuesAreReadAndMissingOnesReset) {
  const struct {
    const char* name;
    uint32_t value;
  } stored[] = {
      {"SrchPgDomSel", 3}, {"AutoIndex", 1},     {"OptSimp", 0},        {"SrchCache", 0},
      {"OptMaxRows", 800}, {"LogSQL", 1},        {"LogApp", 1},         {"LogFcl", 1},
      {"LogFilenames", 1}, {"SrchBeepOnRes", 0}, {"ShowSearchDiag", 1}, {"ResAutoWidth", 0},
      {"ResDetails", 0},   {"FVShow", 1},        {"FVShowExif", 1},     {"ExpShowHid", 1},
      {"FVShowViewerSel", 1}, {"FVShowStatusBar", 7}, {"AutoUpdate", 1}, {"InitialCompact", 0},
  };
  for (const auto& v : stored) ASSERT_TRUE(store_->SetDword(kKey, v.name, v.value).ok());
  ASSERT_TRUE(store_->SetString(kKey, "AutoUpdate_LastCheck", "2023-11-01 08:00:00").ok());

  CAppSettings s;
  ASSERT_TRUE(s.Load(*store_, now_).ok());
  EXPECT_EQ(s.srchPgDomSel, 3);
  EXPECT_TRUE(s.autoIndex);
  EXPECT_FALSE(s.optSimp);
  EXPECT_FALSE(s.srchCache);
  EXPECT_EQ(s.optMaxRows, 800);
  EXPECT_TRUE(s.logSql && s.logApp && s.logFcl && s.logFilenames);
  EXPECT_FALSE(s.srchBeepOnRes);
  EXPECT_TRUE(s.showSearchDiag);
  EXPECT_FALSE(s.resAutoWidth);
  EXPECT_FALSE(s.resDetails);
  EXPECT_EQ(s.fvShow, 1);
  EXPECT_TRUE(s.fvShowExif && s.expShowHid && s.fvShowViewerSel && s.fvShowStatusBar);
  EXPECT_TRUE(s.autoUpdate);
  EXPECT_FALSE(s.initialCompact);
  EXPECT_EQ(s.autoUpdateLastCheck, "2023-11-01 08:00:00");

  // Loading again from an empty profile gives the defaults, not the old values.
  platform::RegistryStore fresh((root_ / "config" / "fresh").string());
  // Loading the same record again from a store with no values resets every field to its default.
  // Load does not keep what the record held before.
  ASSERT_TRUE(s.Load(fresh, now_).ok());
  EXPECT_EQ(s.srchPgDomSel, -1);
  EXPECT_FALSE(s.autoIndex);
  EXPECT_EQ(s.optMaxRows, 5000);
  EXPECT_TRUE(s.initialCompact);
  EXPECT_EQ(s.autoUpdateLastCheck, CAppSettings::FormatCheckTime(now_));
}

// The row limit is held to 500..40000: 100 loads as 500 and 100000 as 40000. Both 0 and the
// all-ones value load as 500. Load errors are ignored because only the row value is checked.
TEST_F(AppSettingsTest, MaxRowsIsKeptWithinLimitsWhenLoadedAndSaved) {
  const struct {
    uint32_t stored;
    int loaded;
  } cases[] = {
      {100, 500}, {100000, 40000}, {499, 500}, {500, 500}, {40000, 40000},
      {40001, 40000}, {12345, 12345}, {0, 500}, {0xFFFFFFFFu, 500},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store_->SetDword(kKey, "OptMaxRows", c.stored).ok());
    CAppSettings s;
    s.Load(*store_, now_).IgnoreError();
    EXPECT_EQ(s.optMaxRows, c.loaded) << "stored " << c.stored;
  }

  ASSERT_TRUE(store_->SetDword(kKey, "OptMaxRows", 12345).ok());
  CAppSettings s;
  s.Load(*store_, now_).IgnoreError();
  // Save clamps too: 90 is written as 500, and the record's field is corrected to match.
  s.optMaxRows = 90;  // as the options page would store it
  ASSERT_TRUE(s.Save(*store_).ok());
  uint32_t saved = 0;
  ASSERT_TRUE(store_->GetDword(kKey, "OptMaxRows", &saved));
  EXPECT_EQ(saved, 500u);
  EXPECT_EQ(s.optMaxRows, 500);
}

// Against an empty store, Save writes exactly the fourteen options-page values. LogSQL,
// AutoUpdate, DBPath, InitialCompact and the check time are never written by it.
TEST_F(AppSettingsTest, SaveWritesTheOptionsPageValuesOnly) {
  platform::RegistryStore empty((root_ / "config" / "empty").string());
  CAppSettings s;
  s.srchPgDomSel = -1;
  s.autoIndex = true;
  s.fvShow = 0;
  s.logSql = true;  // never written by the program
  s.autoUpdate = true;
  ASSERT_TRUE(s.Save(empty).ok());

  auto names = empty.ValueNames(kKey);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"AutoIndex",      "ExpShowHid",    "FVShow",       "FVShowExif",
                                    "FVShowStatusBar", "FVShowViewerSel", "OptMaxRows", "OptSimp",
                                    "ResAutoWidth",   "ResDetails",    "ShowSearchDiag", "SrchBeepOnRes",
                                    "SrchCache",      "SrchPgDomSel"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  // The values come back as they were saved, -1 included.
  CAppSettings back;
  // logSql and autoUpdate read back false because Save never stored them; they come from defaults.
  ASSERT_TRUE(back.Load(empty, now_).ok());
  EXPECT_EQ(back.srchPgDomSel, -1);
  EXPECT_TRUE(back.autoIndex);
  EXPECT_EQ(back.fvShow, 0);
  EXPECT_FALSE(back.logSql);
  EXPECT_FALSE(back.autoUpdate);
}

// Save writes only fields whose values differ from what this record last read or wrote. Values
// another process changed therefore survive, and untouched defaults are never added.
TEST_F(AppSettingsTest, SaveWritesOnlyWhatThisProcessChanged) {
  CAppSettings mine;
  ASSERT_TRUE(mine.Load(*store_, now_).ok());
  // Another process (its own store object on the same file) switches
  // auto-indexing on and changes the row limit meanwhile.
  platform::RegistryStore other(store_->File());
  ASSERT_TRUE(other.SetDword(kKey, "AutoIndex", 1).ok());
  ASSERT_TRUE(other.SetDword(kKey, "OptMaxRows", 9000).ok());

  // This one changes another value and saves at its exit.
  mine.optSimp = false;
  ASSERT_TRUE(mine.Save(*store_).ok());
  uint32_t v = 0;
  ASSERT_TRUE(other.GetDword(kKey, "AutoIndex", &v));
  EXPECT_EQ(v, 1u) << "a value this process did not change is not reset";
  ASSERT_TRUE(other.GetDword(kKey, "OptMaxRows", &v));
  EXPECT_EQ(v, 9000u);
  ASSERT_TRUE(other.GetDword(kKey, "OptSimp", &v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(other.GetDword(kKey, "SrchCache", &v)) << "defaults nobody changed are not written";

  // Nothing changed since: the store file is not written again.
  struct stat before {}, after {};
  ASSERT_EQ(stat(store_->File().c_str(), &before), 0);
  ASSERT_TRUE(mine.Save(*store_).ok());
  CAppSettings fresh;
  ASSERT_TRUE(fresh.Load(*store_, now_).ok());
  ASSERT_TRUE(fresh.Save(*store_).ok());
  ASSERT_EQ(stat(store_->File().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);

  // A value switched by a single-value writer counts as stored: a later
  // change by another process survives this record's save.
  ASSERT_TRUE(mine.WriteAutoIndex(*store_, false).ok());
  ASSERT_TRUE(other.SetDword(kKey, "AutoIndex", 1).ok());
  mine.fvShow = 1;
  ASSERT_TRUE(mine.Save(*store_).ok());
  ASSERT_TRUE(other.GetDword(kKey, "AutoIndex", &v));
  EXPECT_EQ(v, 1u);
}

// Each writer stores its one value at once. WriteDBPath adds a trailing slash, both in the record
// and in the store.
TEST_F(AppSettingsTest, SingleValueWriters) {
  CAppSettings s;
  ASSERT_TRUE(s.Load(*store_, now_).ok());
  ASSERT_TRUE(s.WriteAutoIndex(*store_, true).ok());
  ASSERT_TRUE(s.WriteAutoUpdate(*store_, true).ok());
  ASSERT_TRUE(s.WriteDBPath(*store_, "/srv/lookwise").ok());
  EXPECT_EQ(s.dbPath, "/srv/lookwise/");

  uint32_t autoIndex = 0, autoUpdate = 0;
  std::string dbPath;
  ASSERT_TRUE(store_->GetDword(kKey, "AutoIndex", &autoIndex));
  ASSERT_TRUE(store_->GetDword(kKey, "AutoUpdate", &autoUpdate));
  ASSERT_TRUE(store_->GetString(kKey, "DBPath", &dbPath));
  EXPECT_EQ(autoIndex, 1u);
  EXPECT_EQ(autoUpdate, 1u);
  EXPECT_EQ(dbPath, "/srv/lookwise/");
  // Nothing else was written alongside them.
  EXPECT_FALSE(store_->GetDword(kKey, "OptSimp", &autoIndex));
}

// The day count is worked out from the loaded check time and then cached. It still says 10 five
// days later, until WriteAutoUpdateLastCheck stores a new time and resets it to 0.
TEST_F(AppSettingsTest, WritingTheLastCheckForgetsTheCachedDayCount) {
  ASSERT_TRUE(store_->SetString(kKey, "AutoUpdate_LastCheck", CAppSettings::FormatCheckTime(now_ - 10 * kDay)).ok());
  CAppSettings s;
  ASSERT_TRUE(s.Load(*store_, now_).ok());
  EXPECT_EQ(s.DaysSinceLastCheck(now_), 10);
  EXPECT_EQ(s.DaysSinceLastCheck(now_ + 5 * kDay), 10);  // kept until the next write

  ASSERT_TRUE(s.WriteAutoUpdateLastCheck(*store_, now_).ok());
  EXPECT_EQ(s.DaysSinceLastCheck(now_), 0);
  std::string stored;
  ASSERT_TRUE(store_->GetString(kKey, "AutoUpdate_LastCheck", &stored));
  EXPECT_EQ(stored, CAppSettings::FormatCheckTime(now_));
}

// Partial days round up: six days plus one second counts as 7. An empty, unparsable, out-of-range
// or trailing-text value gives 999.
TEST_F(AppSettingsTest, DaysSinceLastCheck) {
  const struct {
    std::string lastCheck;
    int days;
  } cases[] = {
      {CAppSettings::FormatCheckTime(now_ - 6 * kDay), 6},
      {CAppSettings::FormatCheckTime(now_ - 6 * kDay - 1), 7},  // rounded up
      {CAppSettings::FormatCheckTime(now_ - 7 * kDay), 7},
      {"", 999},
      {"last week", 999},
      {"2023-13-01 00:00:00", 999},
      {"2023-11-01 08:00:00 and more", 999},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store_->SetString(kKey, "AutoUpdate_LastCheck", c.lastCheck).ok());
    CAppSettings s;
    ASSERT_TRUE(s.Load(*store_, now_).ok());
    EXPECT_EQ(s.DaysSinceLastCheck(now_), c.days) << "[" << c.lastCheck << "]";
  }
}

// Rules for the program folder. A missing value becomes the data folder, which is also stored. An
// existing absolute folder is kept, with the slash added in the record only. A folder holding the
// program file, or a relative one, is replaced. LOOKWISE_HOME overrides without being stored.
TEST_F(AppSettingsTest, ProgramFolder) {
  const std::string kept = (root_ / "kept").string();
  fs::create_directories(kept);
  const std::string programFolder = (root_ / "bin").string() + "/";
  fs::create_directories(programFolder);
  // The Lookwise56 file is what marks bin as a program folder to be replaced.
  std::ofstream(programFolder + "Lookwise56") << "#!/bin/sh\n";

  const struct {
    const char* what;
    const char* lookwiseHome;  // null: unset
    std::string stored;        // "" with hasStored false: missing
    bool hasStored;
    std::string expected;
    std::string storedAfter;
  } cases[] = {
      {"missing", nullptr, "", false, DataFolder(), DataFolder()},
      {"a data folder is kept", nullptr, kept, true, kept + "/", kept},
      {"a program folder is replaced", nullptr, programFolder, true, DataFolder(), DataFolder()},
      {"a relative folder is replaced", nullptr, "Lookwise5.6", true, DataFolder(), DataFolder()},
      {"the environment wins and is not stored", "/srv/lw", kept, true, "/srv/lw/", kept},
      {"the environment wins over a missing value", "/srv/lw/", "", false, "/srv/lw/", ""},
  };
  for (const auto& c : cases) {
    // Each case gets its own store file, named after it, so cases never see each other's values.
    platform::RegistryStore store((root_ / "config" / (std::string("dbpath-") + c.what)).string());
    if (c.hasStored) {
      ASSERT_TRUE(store.SetString(kKey, "DBPath", c.stored).ok());
    }
    if (c.lookwiseHome) {
      setenv("LOOKWISE_HOME", c.lookwiseHome, 1);
    } else {
      unsetenv("LOOKWISE_HOME");
    }
    CAppSettings s;
    ASSERT_TRUE(s.Load(store, now_).ok()) << c.what;
    EXPECT_EQ(s.dbPath, c.expected) << c.what;
    std::string after;
    // The result of GetString is ignored: after stays "" when nothing was stored, as the last case
    // expects.
    store.GetString(kKey, "DBPath", &after);
    EXPECT_EQ(after, c.storedAfter) << c.what;
  }
}

// The store path lies under a regular file, so every write fails. Load still fills in defaults and
// a day count of 0, and its error names AutoUpdate_LastCheck. Save and the single-value writer
// both report failure.
TEST_F(AppSettingsTest, StoreThatCannotBeWrittenStillGivesARecord) {
  fs::path blocker = root_ / "blocker";
  std::ofstream(blocker) << "x";
  platform::RegistryStore broken((blocker / "registry").string());
  CAppSettings s;
  util::Status loaded = s.Load(broken, now_);
  EXPECT_FALSE(loaded.ok());
  EXPECT_NE(loaded.message().find("AutoUpdate_LastCheck"), std::string::npos) << loaded.message();
  EXPECT_EQ(s.optMaxRows, 5000);
  EXPECT_EQ(s.dbPath, DataFolder());
  EXPECT_EQ(s.DaysSinceLastCheck(now_), 0);
  s.optSimp = false;
  EXPECT_FALSE(s.Save(broken).ok());
  EXPECT_FALSE(s.WriteAutoIndex(broken, true).ok());
}

}  // namespace
