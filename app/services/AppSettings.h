// The program's per-user options: one record, loaded from the registry store
// at start-up with a default for every missing value, read by every screen,
// written back by the options page and by a few single-value writers.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/Status.h"

namespace platform {
class RegistryStore;
}

class CAppSettings {
 public:
  static constexpr const char* kKey = "SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings";
  static constexpr int kMinMaxRows = 500;
  static constexpr int kMaxMaxRows = 40000;

  // The values, named as in the store ("SrchPgDomSel" is srchPgDomSel).
  int srchPgDomSel = -1;  // domain of the search screen; -1 is all file types
  bool autoIndex = false;
  bool optSimp = true;
  bool srchCache = true;
  int optMaxRows = 5000;  // always within kMinMaxRows..kMaxMaxRows
  bool logSql = false;    // the log switches and logFilenames are only read
  bool logApp = false;
  bool logFcl = false;
  bool logFilenames = false;
  bool srchBeepOnRes = true;
  bool showSearchDiag = false;
  bool resAutoWidth = true;
  bool resDetails = true;
  int fvShow = 2;
  bool fvShowExif = false;
  bool expShowHid = false;
  bool fvShowViewerSel = false;
  bool fvShowStatusBar = false;
  bool autoUpdate = false;
  std::string autoUpdateLastCheck;  // local time, "YYYY-MM-DD HH:MM:SS"
  bool initialCompact = true;
  std::string dbPath;  // the program folder, ending in "/"

  // Reads every value; a missing one takes its default. Writes back what
  // start-up must leave behind: "AutoUpdate_LastCheck" (as `now`) and
  // "InitialCompact" when missing, and "DBPath" when it was replaced (see
  // ResolveDBPath). Not ok when one of those writes failed (the status
  // says which); the record is complete either way.
  [[nodiscard]] util::Status Load(platform::RegistryStore& store, std::time_t now = std::time(nullptr));
  // Writes the values of the options page (the log switches, the update
  // state, "InitialCompact" and "DBPath" are not among them) that this
  // record changed since it was loaded (all of them for a record that was
  // never loaded), in one write merged into the store's current contents:
  // a value another process wrote meanwhile is kept unless this process
  // changed it too. Nothing changed, nothing written. The row limit is
  // clamped first.
  [[nodiscard]] util::Status Save(platform::RegistryStore& store);

  // Single-value writers: each sets the record and writes the one value.
  [[nodiscard]] util::Status WriteAutoIndex(platform::RegistryStore& store, bool on);
  [[nodiscard]] util::Status WriteAutoUpdate(platform::RegistryStore& store, bool on);
  // An update check starts now: also forgets the cached day count.
  [[nodiscard]] util::Status WriteAutoUpdateLastCheck(platform::RegistryStore& store, std::time_t now);
  [[nodiscard]] util::Status WriteDBPath(platform::RegistryStore& store, const std::string& folder);

  // The program's log folder: the program folder + "Logs/".
  std::string LogFolder() const { return dbPath + "Logs/"; }

  static int ClampMaxRows(int rows);
  void SetMaxRows(int rows) { optMaxRows = ClampMaxRows(rows); }

  // Whole days since the last update check, rounded up; 999 when the value
  // is missing or unreadable. Kept until the value is written again.
  int DaysSinceLastCheck(std::time_t now);

  // The text form of "AutoUpdate_LastCheck" and its reading.
  static std::string FormatCheckTime(std::time_t time);
  static bool ParseCheckTime(const std::string& text, std::time_t* time);

  // The program folder. $LOOKWISE_HOME, when set, wins for this run and is
  // not stored. Otherwise a stored absolute folder is kept unless it holds
  // the program itself ("Lookwise56": a program folder, not a data folder);
  // a missing, relative or program-folder value is replaced by the per-user
  // data folder. `store` tells whether the result must be written back.
  static std::string ResolveDBPath(const std::string* stored, bool* store);

 private:
  using PageValues = std::vector<std::pair<std::string, uint32_t>>;
  // The options page's values as they stand, in store form.
  PageValues DoPageValues() const;
  // Marks a value as stored (loaded or written), so Save leaves it alone
  // until it changes again.
  void NoteStored(const char* name, uint32_t value);

  std::optional<int> cachedDays_;
  // The options page's values as last loaded or written; empty before Load.
  std::optional<PageValues> stored_;
};
