// File-type rows of the schema steps, the PDF reader choice and the default
// full-text extensions.
#include "database/ExtensionOps.h"

#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "index/FirstUse.h"
#include "log/LogMgr.h"
#include "progress/DlgProgress.h"
#include "util/Format.h"

namespace {

// Size limit of a text type that a new database does not list.
constexpr int kDefaultTextSizeKb = 2048;

}  // namespace

// Poppler, which reads PDF pages for kind 200, is linked into the program.
bool AcrobatReaderInstalled() { return true; }

// AcrobatReaderInstalled always returns true, so this always gives code kPdfAcrobat with kind 200.
// The fallback to the program's own reader (kind 1000) is never taken.
PdfChoice DetectPdfExtraction() {
  if (AcrobatReaderInstalled()) return {kPdfAcrobat, 200};
  return {kPdfOwnReader, 1000};
}

void CExtensionOps::Log(const std::string& text) {
  if (log_) log_->AlwaysLog(text);
}

int CExtensionOps::ExtId(const std::string& ext) {
  int id = 0;
  // The extension is bound as the single parameter of the next statement.
  db_.Prep_Set_s(20, ext);
  // Gives 0 when the query fails, and callers read 0 as "no such extension".
  if (!db_.QueryOneInt("SELECT ExtID FROM Extension WHERE ExtText=?", id, Report::kSilent)) return 0;
  return id;
}

bool CExtensionOps::AddOrUpdate(const std::string& ext, int ftsAppId, int maxSizeKb) {
  // Each attempt checks again whether the row exists. If the first INSERT failed because the row
  // appeared meanwhile, the second attempt becomes an UPDATE.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string sql =
        ExtId(ext) == 0
            ? StrFormat("INSERT INTO Extension(ExtText,FtsAppID,NoSearch,FtsMaxSizeKb)VALUES(?,%d,0,%d)", ftsAppId,
                        maxSizeKb)
            : StrFormat("UPDATE Extension SET FtsAppID=%d,FtsMaxSizeKb=%d WHERE ExtText=?", ftsAppId, maxSizeKb);
    // The parameter is bound again here because the ExtId call above used up its own binding.
    db_.Prep_Set_s(20, ext);
    if (db_.Exec_NoRowCt(sql, Report::kLog)) return true;
  }
  Log(StrFormat("Extension Add Failure: [%s] ", ext.c_str()));
  return false;
}

bool CExtensionOps::AddOrUpdate(const std::string& ext, int ftsAppId) {
  int size = kDefaultTextSizeKb;
  for (const schemascript::ShippedExtension& e : schemascript::ShippedExtensions())
    if (ext == e.ext && e.ftsAppId == ftsAppId) size = e.maxSizeKb;
  return AddOrUpdate(ext, ftsAppId, size);
}

bool CExtensionOps::AddToFtsExt(const std::string& ext) {
  const int id = ExtId(ext);
  if (id == 0) {
    Log(StrFormat("  FtsExt: no Extension row for [%s]", ext.c_str()));
    return false;
  }
  // The NOT EXISTS guard means that repeated calls add no second row.
  return db_.Exec_NoRowCt(
      StrFormat("INSERT INTO FtsExt(ExtID) SELECT %d WHERE NOT EXISTS(SELECT 1 FROM FtsExt WHERE ExtID=%d)", id, id),
      Report::kLog);
}

bool CExtensionOps::RemoveFromFtsExt(const std::string& ext) {
  const int id = ExtId(ext);
  // An unknown extension has nothing to remove, so this counts as success.
  if (id == 0) return true;
  return db_.Exec_NoRowCt(StrFormat("DELETE FROM FtsExt WHERE ExtID=%d", id), Report::kLog);
}

int CExtensionOps::DomainGroupId(const std::string& name) {
  int id = 0;
  db_.Prep_Set_s(100, name);
  if (!db_.QueryOneInt("SELECT DgID FROM DomainGroup WHERE Grp=?", id, Report::kSilent)) return 0;
  return id;
}

bool CExtensionOps::AddToDomainGroup(int dgId, const std::string& ext) {
  const int id = ExtId(ext);
  // Both the group and the extension must exist, or nothing is written.
  if (dgId == 0 || id == 0) {
    Log(StrFormat("  DomainExt: no group %d or no Extension row for [%s]", dgId, ext.c_str()));
    return false;
  }
  return db_.Exec_NoRowCt(StrFormat("INSERT INTO DomainExt(DgID,ExtID) SELECT %d,%d WHERE NOT EXISTS(SELECT 1 FROM "
                                    "DomainExt WHERE DgID=%d AND ExtID=%d)",
                                    dgId, id, dgId, id),
                          Report::kLog);
}

bool CExtensionOps::RemoveFromAllDomainGroups(const std::string& ext) {
  const int id = ExtId(ext);
  if (id == 0) return true;
  return db_.Exec_NoRowCt(StrFormat("DELETE FROM DomainExt WHERE ExtID=%d", id), Report::kLog);
}

bool CExtensionOps::SetFtsApp(int ftsAppId, const std::string& desc, const std::string& overview) {
  int exists = 0;
  // If the count query fails, exists stays 0 and the insert path is taken.
  db_.QueryOneInt(StrFormat("SELECT COUNT(*) FROM FtsApp WHERE FtsAppID=%d", ftsAppId), exists, Report::kSilent);
  if (exists == 0) {
    db_.Prep_Set_s(100, desc);
    db_.Prep_Set_s(500, overview);
    std::string sql = StrFormat("INSERT INTO FtsApp(FtsAppID,FtsAppDesc,FtsAppOverview)VALUES(%d,?,?)", ftsAppId);
    if (db_.IsSqlCe()) {
      // Two parameters would be put into the text on this engine; quote them here instead.
      db_.Prep_Reset();
      sql = StrFormat("INSERT INTO FtsApp(FtsAppID,FtsAppDesc,FtsAppOverview)VALUES(%d,%s,%s)", ftsAppId,
                      CSqlHelper::Quoted(desc).c_str(), CSqlHelper::Quoted(overview).c_str());
    }
    return db_.Exec_NoRowCt(sql, Report::kLog);
  }
  db_.Prep_Set_s(100, desc);
  if (!db_.Exec_NoRowCt(StrFormat("UPDATE FtsApp SET FtsAppDesc=? WHERE FtsAppID=%d", ftsAppId), Report::kLog))
    return false;
  // An empty overview leaves the stored overview unchanged rather than clearing it.
  if (overview.empty()) return true;
  db_.Prep_Set_s(500, overview);
  return db_.Exec_NoRowCt(StrFormat("UPDATE FtsApp SET FtsAppOverview=? WHERE FtsAppID=%d", ftsAppId), Report::kLog);
}

int DefaultFullTextExts(MAdoDb& db, CLogMgr* log, CDlgProgress* progress, std::vector<int>& extIds) {
  if (progress) progress->Display("Setting Defaults...");
  // When the file types cannot be read, the PDF detection is skipped.
  if (GetDefaultFullTextExts(db, extIds, log) == kPdfUnknown) return kPdfUnknown;
  if (progress) progress->Display("Detecting: Pdf Indexer...");
  return DetectPdfExtraction().code;
}

bool ReplaceFtsExt(MAdoDb& db, const std::vector<int>& extIds) {
  // True only when this call began the transaction. Commit or rollback happen only then; otherwise
  // they are left to the caller's transaction.
  const bool own = db.BeginTrans_Auto();
  bool ok = db.Exec_NoRowCt("DELETE FROM FtsExt", Report::kLog);
  for (int id : extIds)
    ok = db.Exec_NoRowCt_MaxSpeed(StrFormat("INSERT INTO FtsExt(ExtID)VALUES(%d)", id), Report::kLog) && ok;
  if (own) {
    if (ok) {
      ok = db.CommitTrans();
    } else {
      db.RollbackTrans();
    }
  }
  return ok;
}
