// Loading and saving the per-user options; see AppSettings.h.
#include "services/AppSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/Folders.h"
#include "platform/Registry.h"
#include "util/Format.h"

namespace {

// A stored folder that contains a file of this name is taken to be the program's own folder, and
// ResolveDBPath replaces it.
constexpr const char* kExecutableName = "Lookwise56";
// DaysSinceLastCheck gives and caches this value when the last-check text is missing or cannot be
// parsed.
constexpr int kUnknownDays = 999;

// Reads a number or a switch, or leaves the default when the value is
// missing or is not a number.
void ReadInt(platform::RegistryStore& store, const char* name, int* value) {
  uint32_t v = 0;
  if (store.GetDword(CAppSettings::kKey, name, &v)) *value = static_cast<int>(v);
}

// Any nonzero stored value reads as on, not only 1.
void ReadSwitch(platform::RegistryStore& store, const char* name, bool* value) {
  uint32_t v = 0;
  if (store.GetDword(CAppSettings::kKey, name, &v)) *value = v != 0;
}

// Writes go on after a failure, so that one bad value does not keep the
// others from being stored; the first error is the one reported.
struct Writer {
  platform::RegistryStore& store;
  util::Status first;

  // Only the first failure is kept, and its message gets the value's name; later failures keep
  // their own codes but are dropped.
  void Note(const char* name, const util::Status& written) {
    if (!written.ok() && first.ok())
      first = util::Status(written.code(), StrFormat("cannot write \"%s\": %s", name, written.message().c_str()));
  }
  void Dword(const char* name, uint32_t value) { Note(name, store.SetDword(CAppSettings::kKey, name, value)); }
  // The value goes through the unsigned form, so a stored 0xFFFFFFFF reads back through ReadInt as
  // -1, the default of srchPgDomSel.
  void Int(const char* name, int value) { Dword(name, static_cast<uint32_t>(value)); }
  void Switch(const char* name, bool on) { Dword(name, on ? 1 : 0); }
  void String(const char* name, const std::string& value) {
    Note(name, store.SetString(CAppSettings::kKey, name, value));
  }
};

// An empty folder stays empty rather than becoming "/".
std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The error_code overload makes an unreadable or missing folder count as not holding the program
// instead of throwing.
bool HoldsExecutable(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(folder) / kExecutableName, ec);
}

}  // namespace

// For example, 100 becomes 500, 50000 becomes 40000, and 5000 stays as it is.
int CAppSettings::ClampMaxRows(int rows) {
  if (rows < kMinMaxRows) return kMinMaxRows;
  if (rows > kMaxMaxRows) return kMaxMaxRows;
  return rows;
}

// $LOOKWISE_HOME wins and is never stored. A stored "/data/lw" without the program file comes back
// as "/data/lw/" with store false, so the added slash is not written. A stored "data/lw" or a
// missing value falls through to the data folder.
std::string CAppSettings::ResolveDBPath(const std::string* stored, bool* store) {
  *store = false;
  const char* home = std::getenv("LOOKWISE_HOME");
  if (home && *home) return platform::DataFolder();
  if (stored && !stored->empty() && stored->front() == '/' && !HoldsExecutable(*stored))
    return WithTrailingSlash(*stored);
  std::string folder = platform::DataFolder();
  *store = !stored || *stored != folder;
  return folder;
}

util::Status CAppSettings::Load(platform::RegistryStore& store, std::time_t now) {
  *this = CAppSettings();  // a value missing now takes its default, not what was loaded before
  ReadInt(store, "SrchPgDomSel", &srchPgDomSel);
  ReadSwitch(store, "AutoIndex", &autoIndex);
  ReadSwitch(store, "OptSimp", &optSimp);
  ReadSwitch(store, "SrchCache", &srchCache);
  ReadInt(store, "OptMaxRows", &optMaxRows);
  // A stored count read as a signed number: 0xFFFFFFFF is below the minimum.
  SetMaxRows(optMaxRows);
  ReadSwitch(store, "LogSQL", &logSql);
  ReadSwitch(store, "LogApp", &logApp);
  ReadSwitch(store, "LogFcl", &logFcl);
  ReadSwitch(store, "LogFilenames", &logFilenames);
  ReadSwitch(store, "SrchBeepOnRes", &srchBeepOnRes);
  ReadSwitch(store, "ShowSearchDiag", &showSearchDiag);
  ReadSwitch(store, "ResAutoWidth", &resAutoWidth);
  ReadSwitch(store, "ResDetails", &resDetails);
  ReadInt(store, "FVShow", &fvShow);
  ReadSwitch(store, "FVShowExif", &fvShowExif);
  ReadSwitch(store, "ExpShowHid", &expShowHid);
  ReadSwitch(store, "FVShowViewerSel", &fvShowViewerSel);
  ReadSwitch(store, "FVShowStatusBar", &fvShowStatusBar);
  ReadSwitch(store, "AutoUpdate", &autoUpdate);
  // The snapshot is taken after the row limit was clamped, so a stored 100 read as 500 counts as
  // unchanged, and Save leaves the stored 100 in place.
  stored_ = DoPageValues();

  Writer w{store, {}};
  // A first start counts as a check, so the weekly check waits a week.
  if (!store.GetString(kKey, "AutoUpdate_LastCheck", &autoUpdateLastCheck)) {
    autoUpdateLastCheck = FormatCheckTime(now);
    w.String("AutoUpdate_LastCheck", autoUpdateLastCheck);
  }
  // The last-check text may be new, so a day count cached before this Load no longer applies.
  cachedDays_.reset();

  uint32_t compact = 1;
  if (store.GetDword(kKey, "InitialCompact", &compact)) {
    initialCompact = compact != 0;
  } else {
    initialCompact = true;
    w.Switch("InitialCompact", true);
  }

  std::string stored;
  bool hasStored = store.GetString(kKey, "DBPath", &stored);
  bool writeBack = false;
  // Passing null, not an empty string, tells ResolveDBPath that no value was stored at all.
  dbPath = ResolveDBPath(hasStored ? &stored : nullptr, &writeBack);
  if (writeBack) w.String("DBPath", dbPath);
  return std::move(w.first);
}

// Save compares this list with stored_ by position, so the names must stay in this order on every
// call.
CAppSettings::PageValues CAppSettings::DoPageValues() const {
  auto dword = [](int v) { return static_cast<uint32_t>(v); };
  auto flag = [](bool on) { return on ? 1u : 0u; };
  return {{"SrchPgDomSel", dword(srchPgDomSel)},
          {"AutoIndex", flag(autoIndex)},
          {"OptSimp", flag(optSimp)},
          {"SrchCache", flag(srchCache)},
          {"OptMaxRows", dword(optMaxRows)},
          {"SrchBeepOnRes", flag(srchBeepOnRes)},
          {"ShowSearchDiag", flag(showSearchDiag)},
          {"ResAutoWidth", flag(resAutoWidth)},
          {"ResDetails", flag(resDetails)},
          {"FVShow", dword(fvShow)},
          {"FVShowExif", flag(fvShowExif)},
          {"ExpShowHid", flag(expShowHid)},
          {"FVShowViewerSel", flag(fvShowViewerSel)},
          {"FVShowStatusBar", flag(fvShowStatusBar)}};
}

void CAppSettings::NoteStored(const char* name, uint32_t value) {
  // Before Load there is no snapshot, and Save will write every value anyway.
  if (!stored_) return;
  for (auto& [n, v] : *stored_) {
    if (n == name) v = value;
  }
}

util::Status CAppSettings::Save(platform::RegistryStore& store) {
  SetMaxRows(optMaxRows);
  const PageValues now = DoPageValues();
  PageValues changed;
  for (size_t i = 0; i < now.size(); ++i) {
    // A value counts as changed only when its stored form differs. With no snapshot, every value
    // is sent.
    if (!stored_ || (*stored_)[i].second != now[i].second) changed.push_back(now[i]);
  }
  if (util::Status written = store.SetDwords(kKey, changed); !written.ok())
    return util::Status(written.code(), "cannot write the settings: " + written.message());
  // The snapshot moves only after a successful write, so values that failed are sent again by the
  // next Save.
  stored_ = now;
  return util::Status::OK();
}

util::Status CAppSettings::WriteAutoIndex(platform::RegistryStore& store, bool on) {
  autoIndex = on;
  util::Status written = store.SetDword(kKey, "AutoIndex", on ? 1 : 0);
  if (written.ok()) NoteStored("AutoIndex", on ? 1 : 0);
  return written;
}

util::Status CAppSettings::WriteAutoUpdate(platform::RegistryStore& store, bool on) {
  autoUpdate = on;
  return store.SetDword(kKey, "AutoUpdate", on ? 1 : 0);
}

util::Status CAppSettings::WriteAutoUpdateLastCheck(platform::RegistryStore& store, std::time_t now) {
  autoUpdateLastCheck = FormatCheckTime(now);
  cachedDays_.reset();
  return store.SetString(kKey, "AutoUpdate_LastCheck", autoUpdateLastCheck);
}

util::Status CAppSettings::WriteDBPath(platform::RegistryStore& store, const std::string& folder) {
  // The record takes the new folder even when the store write fails.
  dbPath = WithTrailingSlash(folder);
  return store.SetString(kKey, "DBPath", dbPath);
}

int CAppSettings::DaysSinceLastCheck(std::time_t now) {
  // The first result is kept whatever `now` later calls pass, until Load or
  // WriteAutoUpdateLastCheck clears it.
  if (cachedDays_) return *cachedDays_;
  std::time_t last = 0;
  if (!ParseCheckTime(autoUpdateLastCheck, &last)) {
    cachedDays_ = kUnknownDays;
  } else {
    // For example, 90000 seconds is 1.04 days and gives 2. A difference of zero, or less than a
    // day behind the clock, gives 0.
    cachedDays_ = static_cast<int>(std::ceil(std::difftime(now, last) / 86400.0));
  }
  return *cachedDays_;
}

std::string CAppSettings::FormatCheckTime(std::time_t time) {
  std::tm tm{};
  localtime_r(&time, &tm);
  return StrFormat("%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool CAppSettings::ParseCheckTime(const std::string& text, std::time_t* time) {
  // %n counts the characters consumed, so any trailing text fails the match. %4d and %2d also
  // accept shorter numbers such as "5".
  int y, mo, d, h, mi, s, used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
      static_cast<size_t>(used) != text.size())
    return false;
  // A seconds value of 60 passes, for a leap second. A day of 31 in a shorter month is not
  // rejected here; mktime normalises it.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 ||
      mi < 0 || s < 0)
    return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // With -1, mktime decides whether daylight time applies, matching the localtime_r used by
  // FormatCheckTime.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // mktime reports failure as -1, and then the text counts as unreadable.
  if (t == static_cast<std::time_t>(-1)) return false;
  *time = t;
  return true;
}
