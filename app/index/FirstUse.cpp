// Defaults stored on the first use of a new index database.
#include "index/FirstUse.h"

#include <algorithm>

#include "db/AdoDb.h"
#include "index/MapPath.h"
#include "index/PathDefaults.h"
#include "log/LogMgr.h"
#include "paths/PathText.h"
#include "util/Format.h"

namespace {

// Text types whose words are mostly noise: project and build files of
// other systems and data files. The logs, settings, scripts and XML of this
// platform are read.
const char* const kNotFullText[] = {
    ".tlog", ".dsw", ".dsp", ".inf", ".out", ".resx", ".rc2", ".res", ".sln", ".tlh", ".tli", ".vcproj", ".nws",
    ".cls", ".dic", ".sam", ".sample", ".lic", ".sf", ".spb", ".sps", ".vmx", ".vmsd", ".dat", ".mht", ".manifest",
};
// Office documents read for their text.
const char* const kDocuments[] = {".docx", ".doc", ".dot", ".rtf", ".wpd", ".wri", ".pps", ".ppt", ".pot", ".xls",
                                  ".xlsx", ".pptx"};
// Read once the PDF reader is chosen: PDF, archive (and the file inside a
// .gz), make, script, mail and pages types.
const char* const kAfterPdf[] = {".pdf",   ".zip",  ".mk",    ".php", ".sqlcmd", ".sqlsettings",
                                 ".files", ".enex", ".pst", ".pages", ".css",   ".gz"};

// The PDF pages are read through Poppler (kind 200), always present.
constexpr int kPdfReaderAcrobat = 1;

void Log(CLogMgr* log, const std::string& text) {
  if (log) log->AlwaysLog(text);
}

}  // namespace

int GetDefaultFullTextExts(MAdoDb& db, std::vector<int>& extIds, CLogMgr* log) {
  extIds.clear();
  CMapStrToInt byText(977);
  std::vector<int> start;
  bool read = db.m_arReader.ForEachRow(
      "SELECT ExtID,ExtText,FtsAppID FROM Extension",
      [&](MAdoRec& row) {
        int id = row.Get_i(0);
        std::string text = pathtext::Lower(row.Get_s(1));
        byText.SetAt(text, id);
        int app = row.Get_i(2);
        // Text, media, the markup filters and open documents (e-books too).
        if (app == 100 || app == 500 || app == 700 || app == 802) start.push_back(id);
        return true;
      },
      Report::kSilent);
  if (!read) {
    Log(log, "GetExts_fti(), failure in GetExtMgr()");
    return 2;
  }

  auto remove = [&](const char* ext) {
    if (const int* id = byText.Find(ext)) start.erase(std::remove(start.begin(), start.end(), *id), start.end());
  };
  std::string missing;
  auto add = [&](const char* ext) {
    const int* id = byText.Find(ext);
    if (!id) {
      missing += missing.empty() ? ext : std::string(",") + ext;
      return;
    }
    if (std::find(start.begin(), start.end(), *id) == start.end()) start.push_back(*id);
  };
  for (const char* ext : kNotFullText) remove(ext);
  for (const char* ext : kDocuments) add(ext);
  int pdfCode = kPdfReaderAcrobat;
  for (const char* ext : kAfterPdf) add(ext);
  if (!missing.empty()) Log(log, "GetExts_fti(), extensions not in the Extension table: " + missing);

  extIds = std::move(start);
  return pdfCode;
}

std::vector<std::string> FirstUseDefaultsSqls() {
  return {"SELECT COUNT(*) FROM SettingPath", "SELECT COUNT(*) FROM SettingPathOmit"};
}

bool NeedsFirstUseDefaults(MAdoDb& db, bool* needed) {
  int paths = 0, omits = 0;
  const std::vector<std::string> sqls = FirstUseDefaultsSqls();
  if (!db.QueryOneInt(sqls[0], paths, Report::kSilent) || !db.QueryOneInt(sqls[1], omits, Report::kSilent))
    return false;
  *needed = paths == 0 && omits == 0;
  return true;
}

util::Status StoreFirstUseDefaults(MAdoDb& db, const std::string& programFolder, CLogMgr* log) {
  auto fail = [&](const std::string& why) {
    if (db.IsInTrans()) db.RollbackTrans();
    Log(log, "StoreFirstUseDefaults() failed: " + why);
    return util::Status::DbError(why);
  };
  if (util::Status begun = db.Begin(); !begun.ok()) return fail("cannot begin a transaction: " + begun.message());
  // Asked again inside the transaction: another process may have stored
  // the lists since the first look.
  bool needed = false;
  if (!NeedsFirstUseDefaults(db, &needed)) return fail("cannot read the path lists: " + db.LastStatus().message());
  if (!needed) {
    db.RollbackTrans();
    return util::Status::OK();
  }

  CMap_Path paths(false), omits(true);
  BuildDefaultPaths(paths, omits, programFolder);
  std::string errors = paths.Save(&db).status.message();
  errors += omits.Save(&db).status.message();

  std::vector<int> exts;
  if (GetDefaultFullTextExts(db, exts, log) == 2) return fail("cannot read the extensions");
  if (util::Status cleared = db.Execute("DELETE FROM FtsExt", Report::kLog); !cleared.ok())
    StrAppendFormat(errors, "FtsExt: %s\r\n", cleared.message().c_str());
  for (int id : exts) {
    std::string sql = StrFormat("INSERT INTO FtsExt(ExtID)VALUES(%d)", id);
    if (!db.Exec_NoRowCt_MaxSpeed(sql, Report::kLog)) StrAppendFormat(errors, "Path Error: SQL failed: [%s]\r\n", sql.c_str());
  }
  if (!errors.empty()) return fail(errors);
  if (util::Status committed = db.Commit(); !committed.ok()) return fail("cannot commit: " + committed.message());
  Log(log, StrFormat("StoreFirstUseDefaults() stored %d index paths, %d omit folders, %d full-text extensions",
                     paths.LiveCount(), omits.LiveCount(), static_cast<int>(exts.size())));
  return util::Status::OK();
}
