// The steps of the first patch pass, 14 to 30, each named by the version it
// reaches.
#include <cstdio>
#include <ctime>
#include <vector>

#include "database/ExtensionOps.h"
#include "database/InstallCatalog.h"
#include "database/PatchPass.h"
#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "db/NameIndex.h"
#include "db/Schema.h"
#include "log/LogMgr.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"

namespace ic = installcatalog;

namespace {

// The C/C++ search domain under its old and its current name.
const char* const kCppGroups[] = {"Development: C/C++/Cno", "Development: C/C++/C#", nullptr};
const char* const kPictureGroups[] = {"Pictures", nullptr};

// The old Modified text as a file time: "M/D/YYYY  h:mm:ssAM" as the
// program writes it, or "YYYY-MM-DD HH:MM:SS" as the server returns a date,
// read as local time. False when the text is neither.
bool ParseModified(const std::string& text, uint64_t* fileTime) {
  std::tm t{};
  int sec = 0;
  char half[3] = {0};
  if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d%2s", &t.tm_mon, &t.tm_mday, &t.tm_year, &t.tm_hour, &t.tm_min,
                  &sec, half) == 7) {
    const bool pm = half[0] == 'P' || half[0] == 'p';
    if (t.tm_hour == 12) t.tm_hour = 0;
    if (pm) t.tm_hour += 12;
  } else if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                         &t.tm_min, &sec) != 6) {
    return false;
  }
  t.tm_sec = sec;
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  t.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&t);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  *fileTime = CFileTimeConvert::ToFT(static_cast<int64_t>(seconds));
  return true;
}

}  // namespace

void CPatchPass::Step14() {
  ext_->SetFtsApp(801, "Archive: Contained Filenames",
                  "Text Index only the names contained within the archive (and not the text of those)");
  ext_->AddOrUpdate(".zip", 801);
  ext_->AddToFtsExt(".zip");
}

// Marks the database initialised, unless it already says either way.
void CPatchPass::Step15() {
  Exec(StrFormat("INSERT INTO SysSetting(SettingID,Value) SELECT %d,'1' WHERE NOT EXISTS(SELECT 1 FROM SysSetting "
                 "WHERE SettingID=%d)",
                 schema::kSetDbInitialised, schema::kSetDbInitialised));
}

void CPatchPass::Step16() {
  ext_->SetFtsApp(802, "Open Office Document",
                  "Text Index the filename and path, plus content using the Lookwise native Open Office document "
                  "viewer");
  for (const char* e : {".odt", ".odp"}) {
    ext_->AddOrUpdate(e, 802);
    ext_->AddToFtsExt(e);
  }
  ext_->SetFtsApp(800, "Microsoft: Word Docx");
}

void CPatchPass::Step17() {
  ext_->SetFtsApp(1000, "PDF: General");
  ext_->AddOrUpdate(".pdf", DetectPdfExtraction().ftsAppId, kPdfMaxSizeKb);
  ext_->AddToFtsExt(".pdf");
  // A domain takes an extension the table knows; one it does not know yet
  // comes in as text.
  if (ext_->ExtId(".cs") == 0) ext_->AddOrUpdate(".cs", 100);
  AddDomainExt(kCppGroups, ".cs");
  ext_->AddOrUpdate(".mk", 100);
}

void CPatchPass::AddDomainExt(const char* const* groups, const char* ext) {
  for (; *groups; ++groups) {
    const int dgId = ext_->DomainGroupId(*groups);
    if (dgId != 0) {
      ext_->AddToDomainGroup(dgId, ext);
      return;
    }
  }
  Log(StrFormat("  DomainExt: no search domain for [%s]", ext));
}

void CPatchPass::Step18() {
  Exec("DELETE FROM SysSetting WHERE SettingID IN (12,2)");
  AddColumn(schema::kUri, "UriExtText", ic::TextType(db_, 275));
  if (ic::ColumnExists(db_, schema::kUri, "Uri")) FillUriExtText();
  DropColumn(schema::kUri, "Uri");
}

void CPatchPass::FillUriExtText() {
  // The extension as the file had it, else as the Extension table has it.
  const std::string ext = ic::ColumnExists(db_, schema::kUri, "ExtText") ? "COALESCE(u.ExtText,e.ExtText,'')"
                                                                          : "COALESCE(e.ExtText,'')";
  struct Row {
    int fileId;
    std::string name;
  };
  std::vector<Row> rows;
  db_.m_arReader.ForEachRow(
      "SELECT u.FileID,u.Uri," + ext + " FROM Uri u LEFT JOIN Extension e ON e.ExtID=u.ExtID",
      [&](MAdoRec& r) {
        rows.push_back({r.Get_i(0), r.Get_s(1) + r.Get_s(2)});
        return true;
      },
      Report::kSilent);
  const int total = static_cast<int>(rows.size());
  const bool own = db_.BeginTrans_Auto();
  int done = 0;
  for (const Row& row : rows) {
    db_.Prep_Set_s(275, row.name);
    Exec(StrFormat("UPDATE Uri SET UriExtText=? WHERE FileID=%d", row.fileId));
    if (++done % 500 == 0) ShowRows(done, total, "URI.UriExtText");
  }
  if (own) db_.CommitTrans();
  ShowRows(done, total, "URI.UriExtText");
}

void CPatchPass::Step19() { DropColumn("FileIndex", "IdxMd"); }

void CPatchPass::Step20() {
  Exec("UPDATE DomainGroup SET Grp='Development: C/C++/C#' WHERE Grp='Development: C/C++/Cno'");
  for (const char* e : {".wav", ".mid"}) ext_->AddOrUpdate(e, 500, -1);
  AddColumn(schema::kUri, "ModGen", "int NOT NULL default 0");
  AddColumn(schema::kUri, "Mod", "bigint");
  if (ic::ColumnExists(db_, schema::kUri, "Modified")) FillMod();
  ext_->AddOrUpdate(".php", 100);
  AddColumn(schema::kUri, "IdxWords_Distinct", "int");
  FillDistinctWords();
  if (ic::TableExists(db_, "FileIndex")) {
    Log("  Drop Table: FileIndex");
    Exec("DROP TABLE FileIndex");
  }
  DropColumn(schema::kUri, "Created");
}

void CPatchPass::FillMod() {
  std::vector<std::pair<int, std::string>> rows;
  db_.m_arReader.ForEachRow(
      "SELECT FileID,Modified FROM Uri WHERE Mod IS NULL",
      [&](MAdoRec& r) {
        rows.emplace_back(r.Get_i(0), r.Get_s(1));
        return true;
      },
      Report::kSilent);
  const int total = static_cast<int>(rows.size());
  const bool own = db_.BeginTrans_Auto();
  int updated = 0, done = 0;
  for (const auto& [fileId, modified] : rows) {
    uint64_t fileTime = 0;
    if (ParseModified(modified, &fileTime) &&
        db_.Exec_NoRowCt(StrFormat("UPDATE Uri SET Mod=%lld WHERE FileID=%d", static_cast<long long>(fileTime), fileId),
                         Report::kLog))
      ++updated;
    if (++done % 500 == 0) ShowRows(done, total, "URI.Mod");
  }
  if (own) db_.CommitTrans();
  ShowRows(done, total, "URI.Mod");
  Log(StrFormat("URI.Mod: %s of %s records updated", CFormatNumeric::Format_i(updated).c_str(),
                CFormatNumeric::Format_i(total).c_str()));
}

void CPatchPass::FillDistinctWords() {
  if (ic::TableExists(db_, "FileIndex") && ic::ColumnExists(db_, "FileIndex", "IdxWords_Distinct")) {
    int total = 0;
    db_.QueryOneInt("SELECT COUNT(*) FROM Uri", total, Report::kSilent);
    const int updated = db_.Exec(
        "UPDATE Uri SET IdxWords_Distinct=(SELECT MAX(f.IdxWords_Distinct) FROM FileIndex f WHERE f.FileID=Uri.FileID) "
        "WHERE IdxWords_Distinct IS NULL AND EXISTS(SELECT 1 FROM FileIndex f WHERE f.FileID=Uri.FileID AND "
        "f.IdxWords_Distinct IS NOT NULL)",
        Report::kLog);
    Log(StrFormat("URI.IdxWords_Distinct: %s of %s records updated", CFormatNumeric::Format_i(updated).c_str(),
                  CFormatNumeric::Format_i(total).c_str()));
  }
  Exec("UPDATE Uri SET IdxWords_Distinct=IdxWords_SumCt WHERE IdxWords_Distinct IS NULL");
}

void CPatchPass::Step21() {
  DropColumn(schema::kFtsWordUsage, "WordUsage");
  Exec("DELETE FROM FtsWordUsage WHERE WordID < 0");
  for (const char* e : {".cmd", ".sqlcmd", ".sqlsettings", ".files", ".enex"}) ext_->AddOrUpdate(e, 100);
  AddColumn(schema::kIndexHistory, "DiagText", ic::TextType(db_, 300));
}

void CPatchPass::Step22() {
  DropColumn(schema::kUri, "ExtText");
  AddColumn(schema::kUri, "ExternalID", "int default 0");
  if (ext_->ExtId(".png") == 0) ext_->AddOrUpdate(".png", 0, 0);
  AddDomainExt(kPictureGroups, ".png");
}

void CPatchPass::Step24() {
  ext_->AddOrUpdate(".js", 100);
  ext_->SetFtsApp(803, "Apple Pages Document",
                  "Text Index the filename and path, plus content using the Lookwise native Apple Pages document "
                  "viewer");
  ext_->AddOrUpdate(".pages", 803);
  ext_->AddToFtsExt(".pages");
}

void CPatchPass::Step25() {
  ext_->AddOrUpdate(".jar", 801);
  ext_->AddToFtsExt(".jar");
  ext_->AddOrUpdate(".ctl", 100);
  Exec("DELETE FROM SysSetting WHERE SettingID=1008");
  for (const char* e : {".mp4", ".m4a"}) ext_->RemoveFromAllDomainGroups(e);
}

void CPatchPass::Step26() {
  CInstallSchema(ctx_).CreateQueryPlanTable();
  AddColumn(schema::kFtsQueryPlan, "PlanIds2", ic::TextType(db_, 4000) + " NOT NULL DEFAULT('')");
  Exec("DELETE FROM FtsQueryPlan");
}

void CPatchPass::Step27() {
  AddColumn(schema::kUri, "ModN", "numeric(19,0)");
  if (!ic::ColumnExists(db_, schema::kUri, "Mod")) return;
  Exec("UPDATE Uri SET ModN=Mod");
  DropColumn(schema::kUri, "Mod");
}

void CPatchPass::Step28() {
  ext_->AddOrUpdate(".tlog", 100, 0);
  ext_->RemoveFromFtsExt(".tlog");
}

// This platform's documents: HTML and XML through the built-in markup
// filters, the text types of Linux's own files, the one file inside a .gz,
// and e-books, templates, drawings and sheets of the open document kind.
// Files of a changed type are read again by the next reindex.
void CPatchPass::Step29() {
  ext_->SetFtsApp(700, "iFilter",
                  "Text Index the filename and path, plus content read through the built-in HTML and XML filters "
                  "or a filter program");
  for (const std::string& e : schemascript::ShippedExtensionsOfKind(700)) {
    ext_->AddOrUpdate(e, 700);
    ext_->AddToFtsExt(e);
  }
  std::vector<std::string> text = schemascript::PlatformTextExtensions();
  // Common text types an older index left out of the full-text list.
  for (const char* e : {".csv", ".log", ".sh", ".ini", ".config", ".idl", ".properties", ".in", ".def", ".conf",
                        ".cfg", ".yaml", ".yml", ".toml", ".tex", ".bib", ".el", ".lua", ".rb", ".pl", ".pm",
                        ".go", ".rs", ".java", ".js", ".ts"})
    text.emplace_back(e);
  for (const std::string& e : text) {
    ext_->AddOrUpdate(e, 100);
    ext_->AddToFtsExt(e);
  }
  for (const std::string& e : schemascript::ShippedExtensionsOfKind(802)) {
    ext_->AddOrUpdate(e, 802);
    ext_->AddToFtsExt(e);
  }
  ext_->AddOrUpdate(".gz", 801);
  ext_->AddToFtsExt(".gz");
  const char* const documents[] = {"Documents", nullptr};
  AddDomainExt(documents, ".epub");
  AddDomainExt(documents, ".odg");
}

// The trigram index of file names (and, on the server, the pattern indexes
// of words), filled from the names already stored.
void CPatchPass::Step30() {
  Log("  Trigram index of file names");
  nameindex::Create(db_);
}

// The word index of each partition holds the counts as well, so that the
// files of a word and their counts come from the index alone. Each
// partition's index is made again in its own transaction, and one already
// in the new form is left alone, so an interrupted step goes on where it
// stopped.
void CPatchPass::RemakeWordIndexes() {
  Log("  Word indexes with their counts");
  for (const char* p = schema::kPartitionChars; *p; ++p) {
    const std::string table = schema::PartitionTable(*p), idx = schema::PartitionWordIndex(*p);
    if (!ic::TableExists(db_, table)) continue;
    if (ic::IndexColumnCount(db_, idx) >= schemascript::kWordIndexColumns) continue;
    if (!db_.Begin().ok()) {
      Log("Fail");
      continue;
    }
    if (db_.Exec_NoRowCt("DROP INDEX IF EXISTS " + idx, Report::kLog) &&
        db_.Exec_NoRowCt(schemascript::PartitionWordIndexStatement(*p), Report::kLog) && db_.Commit().ok())
      continue;
    db_.RollbackTrans();
    Log("Fail");
  }
}

// The embedded engine's word indexes get their counts.
void CPatchPass::Step31() {
  if (!db_.Dialect().AltersConstraints()) RemakeWordIndexes();
}

// The server's as well: without them two words joined by a look-up in the
// partition per file.
void CPatchPass::Step32() { RemakeWordIndexes(); }
