// Pre-install, post-install, missing indexes and the partitioning step.
#include "database/InstallSchema.h"

#include <strings.h>

#include "database/InstallCatalog.h"
#include "database/InstallUpkeep.h"
#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "db/Schema.h"
#include "log/LogMgr.h"
#include "progress/DlgProgress.h"
#include "services/AppSettings.h"
#include "util/Format.h"
#include "util/ProgramNames.h"

namespace ic = installcatalog;

namespace {

// The partitioning progress counts to this many steps (the 27 partitions
// take it to three quarters; the rest was once the server's own work).
constexpr double kPartitionSteps = 36.0;

std::string PartitionColumns() {
  return "WordID int NOT NULL DEFAULT (0),FileID int NOT NULL DEFAULT (0),UseCt smallint NOT NULL DEFAULT (0)";
}

// The condition that picks the words of partition `p` out of FtsWord `w`:
// the first character, or for "0" every first character that is not a
// lower-case letter.
std::string PartitionCondition(char p) {
  if (p != '0') return StrFormat("substr(w.WordText,1,1)='%c'", p);
  std::string letters;
  for (char c = 'a'; c <= 'z'; ++c) letters += StrFormat("%s'%c'", letters.empty() ? "" : ",", c);
  return "(w.WordText='' OR substr(w.WordText,1,1) NOT IN (" + letters + "))";
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

std::string TwoPartVersion() {
  std::string version = kAppVersion;
  size_t first = version.find('.');
  size_t second = first == std::string::npos ? first : version.find('.', first + 1);
  if (second != std::string::npos) version.resize(second);
  return version;
}

std::string InstallTitle(const char* what) {
  return StrFormat("%s %s - %s", kAppName, TwoPartVersion().c_str(), what);
}

CInstallSchema::CInstallSchema(const AppServices& ctx) : ctx_(ctx), db_(*ctx.db) {}

void CInstallSchema::Log(const std::string& text) {
  if (ctx_.log) ctx_.log->AlwaysLog(text);
}

bool CInstallSchema::SetDbInitialised(bool initialised) {
  const int value = initialised ? 1 : 0;
  const int rows = db_.Exec(
      StrFormat("UPDATE SysSetting SET Value='%d' WHERE SettingID=%d", value, schema::kSetDbInitialised), Report::kLog);
  if (rows > 0) return true;
  return db_.Exec_NoRowCt(
      StrFormat("INSERT INTO SysSetting(SettingID,Value)VALUES(%d,'%d')", schema::kSetDbInitialised, value), Report::kLog);
}

// An object that is not there has nothing to drop: only the line says it
// was looked for.
void CInstallSchema::DropTable(const std::string& table) {
  Log("  Drop Table: " + table);
  if (ic::TableExists(db_, table)) db_.Exec_NoRowCt("DROP TABLE " + table, Report::kLog);
}

void CInstallSchema::DropIndex(const std::string& table, const std::string& name) {
  Log("  Drop Index: " + name);
  // Both engines name an index without its table.
  if (ic::IndexExists(db_, table, name)) db_.Exec_NoRowCt("DROP INDEX " + name, Report::kLog);
}

void CInstallSchema::PreInstall() {
  Log("PreInstall Start");
  SetDbInitialised(false);

  DropIndex("FtsWordCount", "IDX_FtsWordCount_FileID");
  for (const char* table : {"LockAccessDb", "FtsNoiseWord", "FtsWordCount_Cache", "ErrorLog", "ErrorType"})
    DropTable(table);
  DropIndex(schema::kUri, schema::kIdxUriUriExtText);
  DropIndex(schema::kUri, schema::kIdxUriExtID);
  DropIndex(schema::kUri, schema::kIdxUriPathID);
  DropIndex(schema::kPath, schema::kUdxPathPath);
  DropIndex(schema::kFtsWord, "UDX_FtsWord_WordText");

  MoveSingleTableCounts();
  DropTable("FtsWordCount");
  RekeyWordUsage();

  CreateQueryPlanTable();
  CreatePartitions();

  DropWordKey();
  Log("PreInstall Complete");
}

// The counts of the single word-count table of older layouts move into the
// partitions before that table goes: the files they belong to keep their
// rows, and a file that has not changed is not read again, so its words
// would otherwise be lost to searching.
void CInstallSchema::MoveSingleTableCounts() {
  if (!ic::TableExists(db_, "FtsWordCount")) return;
  CreatePartitions();
  const bool own = db_.BeginTrans_Auto();
  int moved = 0;
  for (const char* p = schema::kPartitionChars; *p; ++p) {
    const std::string table = schema::PartitionTable(*p);
    moved += db_.Exec(StrFormat("INSERT INTO %s(WordID,FileID,UseCt) SELECT c.WordID,c.FileID,MAX(c.UseCt) FROM "
                                "FtsWordCount c JOIN FtsWord w ON w.WordID=c.WordID JOIN Uri u ON u.FileID=c.FileID "
                                "WHERE %s AND NOT EXISTS(SELECT 1 FROM %s x WHERE x.FileID=c.FileID AND "
                                "x.WordID=c.WordID) GROUP BY c.WordID,c.FileID",
                                table.c_str(), PartitionCondition(*p).c_str(), table.c_str()),
                      Report::kLog);
  }
  if (own) db_.CommitTrans();
  Log(StrFormat("  Move Word Counts: %d rows into the partitions", moved));
}

// FtsWordUsage is keyed by its word text and starts empty.
void CInstallSchema::RekeyWordUsage() {
  const std::string table = schema::kFtsWordUsage;
  Log(std::string("  Drop Constraint: ") + schema::kPkFtsWordUsage);
  if (db_.Dialect().AltersConstraints())
    db_.Exec_NoRowCt(StrFormat("ALTER TABLE %s DROP CONSTRAINT %s", table.c_str(), schema::kPkFtsWordUsage), Report::kLog);
  DropIndex(table, "UDX_FtsWordUsage_WordText");
  // Emptied before the key is added, so that no repeated word stands in its way.
  db_.Exec_NoRowCt("DELETE FROM " + table, Report::kLog);
  if (db_.Dialect().AltersConstraints()) {
    db_.Exec_NoRowCt(StrFormat("ALTER TABLE %s ADD CONSTRAINT %s PRIMARY KEY (WordText)", table.c_str(),
                               schema::kPkFtsWordUsage),
                     Report::kLog);
    return;
  }
  // The embedded engine keys a table when it is created: an empty table is
  // simply made again with the key, unless it has it already.
  const std::vector<std::string> key = ic::PrimaryKeyColumns(db_, table);
  if (key.size() == 1 && SameName(key[0], "WordText")) return;
  std::vector<ic::Column> columns = ic::SqliteColumns(db_, table);
  if (columns.empty()) {
    Log("  " + table + ": the table is missing");
    return;
  }
  const std::string create = StrFormat("CREATE TABLE %s_new(%s,CONSTRAINT %s PRIMARY KEY (WordText))", table.c_str(),
                                       ic::ColumnDefinitions(columns).c_str(), schema::kPkFtsWordUsage);
  if (!ic::SqliteRebuildTable(db_, table, create, StrFormat("INSERT INTO %s_new SELECT * FROM %s", table.c_str(),
                                                            table.c_str())))
    Log("Fail");
}

void CInstallSchema::CreateQueryPlanTable() {
  if (ic::TableExists(db_, schema::kFtsQueryPlan)) return;
  auto text = [&](int n) { return ic::TextType(db_, n); };
  db_.Exec_NoRowCt("CREATE TABLE FtsQueryPlan(CompileChecksum int NOT NULL,CompileDurFull int NOT NULL,"
                   "CompileDurIncremental int NOT NULL,WildCard " +
                       text(50) + " NOT NULL,PlanTables " + text(50) + " NOT NULL,PlanComplexity int NOT NULL,PlanIds " +
                       text(4000) + " NOT NULL,PlanIds2 " + text(4000) + " NOT NULL DEFAULT '',CONSTRAINT " +
                       schema::kPkFtsQueryPlan + " PRIMARY KEY (WildCard))",
                   Report::kLog);
}

void CInstallSchema::CreatePartitions() {
  const lwdb::SqlDialect& dialect = db_.Dialect();
  for (const char* p = schema::kPartitionChars; *p; ++p) {
    const std::string table = schema::PartitionTable(*p);
    std::vector<std::string> script;
    // A bare table gets its keys by ALTER TABLE later; otherwise it is made
    // with them.
    if (!ic::TableExists(db_, table)) {
      if (dialect.AltersConstraints()) {
        script.push_back("CREATE TABLE " + table + "(" + PartitionColumns() + ")");
      } else {
        script = schemascript::PartitionStatements(false, *p);
      }
    }
    // The server's insert functions are made again in any case: they must
    // match the table.
    if (dialect.HasServerFunctions())
      for (std::string& f : schemascript::InsertFunctionStatements(*p)) script.push_back(std::move(f));
    for (const std::string& sql : script) db_.Exec_NoRowCt(sql, Report::kLog);
  }
}

// The word key goes so that the partitioning step can add it under its
// name. The embedded engine's word number is the table's row key and stays.
void CInstallSchema::DropWordKey() {
  if (!db_.Dialect().AltersConstraints()) return;
  if (!db_.Exec_NoRowCt("ALTER TABLE FtsWord DROP Constraint PK_FtsWord", Report::kLog)) Log("Fail");
}

void CInstallSchema::CompactFirst(CDlgProgress* progress) {
  const bool initialCompact = !ctx_.settings || ctx_.settings->initialCompact;
  if (initialCompact) {
    InstallCompact(ctx_, progress);
    return;
  }
  db_.CloseReOpenConn();
  Log("  CompactDb: skipped because Registry setting [InitialCompact]=0");
}

void CInstallSchema::PostInstall(CDlgProgress* progress, bool compactFirst) {
  if (progress) progress->Display(pmTitle, InstallTitle("Checking Stats..."));
  if (compactFirst) CompactFirst(progress);
  Log("PostInstall Start");
  AddIndexIfMissing(progress, false, schema::kUri, "UriExtText", schema::kIdxUriUriExtText);
  AddIndexIfMissing(progress, false, schema::kUri, "ExtID", schema::kIdxUriExtID);
  AddIndexIfMissing(progress, false, schema::kUri, "PathID", schema::kIdxUriPathID);
  AddIndexIfMissing(progress, true, schema::kPath, "Path", schema::kUdxPathPath);
  Partitioning(progress);
  InstallUpdateStatistics(ctx_, progress);
  SetDbInitialised(true);
  Log("PostInstall complete");
}

bool CInstallSchema::AddIndexIfMissing(CDlgProgress* progress, bool unique, const std::string& table,
                                       const std::string& column, const std::string& name) {
  // As the original engines asked: the embedded one by table and name, the
  // server by name alone.
  if (ic::IndexExists(db_, db_.Dialect().FindsIndexByTable() ? table : std::string(), name)) return true;
  if (progress) progress->Display("  Add Index:" + name);
  Log("  Add Index:" + name);
  return db_.Exec_NoRowCt(StrFormat("CREATE %sINDEX %s ON %s (%s ASC)", unique ? "UNIQUE " : "", name.c_str(),
                                    table.c_str(), column.c_str()),
                          Report::kLog);
}

void CInstallSchema::Partitioning(CDlgProgress* progress) {
  if (ic::IndexExists(db_, "", schema::kUdxFtsWordWordText)) return;
  if (progress) progress->Display(pmTitle, InstallTitle("Partitioning..."));
  if (!db_.IsHekatonEnabled()) {
    AddWordKeys();
    int n = 0;
    for (const char* p = schema::kPartitionChars; *p; ++p) {
      KeyPartition(*p);
      const double percent = ++n / kPartitionSteps * 100.0;
      if (progress) {
        progress->PercentComplete(static_cast<int>(percent));
        progress->Display(StrFormat("Partitioning Keys (%0.0f%%), Please Wait...", percent));
      }
    }
  }
  if (progress) progress->Stop(esSucceeded, "Completed", false);
}

void CInstallSchema::AddWordKeys() {
  const std::vector<std::string> key = ic::PrimaryKeyColumns(db_, schema::kFtsWord);
  if (key.empty()) {
    Log(std::string("  Add Constraint: ") + schema::kPkFtsWord);
    if (db_.Dialect().AltersConstraints()) {
      db_.Exec_NoRowCt(StrFormat("ALTER TABLE ftsWord ADD CONSTRAINT %s PRIMARY KEY (WordID)", schema::kPkFtsWord),
                       Report::kLog);
    } else {
      // A word table without a key is made again with WordID as its row key.
      std::vector<ic::Column> columns = ic::SqliteColumns(db_, schema::kFtsWord);
      std::vector<ic::Column> others;
      std::string names = "WordID";
      for (const ic::Column& c : columns) {
        if (SameName(c.name, "WordID")) continue;
        others.push_back(c);
        names += "," + c.name;
      }
      std::string defs = StrFormat("WordID INTEGER CONSTRAINT %s PRIMARY KEY AUTOINCREMENT", schema::kPkFtsWord);
      if (!others.empty()) defs += "," + ic::ColumnDefinitions(others);
      if (!ic::SqliteRebuildTable(db_, "FtsWord", "CREATE TABLE FtsWord_new(" + defs + ")",
                                  "INSERT INTO FtsWord_new(" + names + ") SELECT " + names + " FROM FtsWord"))
        Log("Fail");
    }
  }
  Log(std::string("  Add Constraint: ") + schema::kUdxFtsWordWordText);
  db_.Exec_NoRowCt(StrFormat("CREATE UNIQUE INDEX %s ON ftsWord(WordText ASC)", schema::kUdxFtsWordWordText), Report::kLog);
}

// The primary key, the word index and the cascading foreign key of one
// partition, each added when missing.
void CInstallSchema::KeyPartition(char p) {
  const std::string table = schema::PartitionTable(p);
  const std::string pk = schema::PartitionPrimaryKey(p), idx = schema::PartitionWordIndex(p),
                    fk = schema::PartitionForeignKey(p);
  const bool hasKey = !ic::PrimaryKeyColumns(db_, table).empty();
  const bool hasForeign = ic::HasForeignKey(db_, table, "WordID", schema::kFtsWord);
  if (!db_.Dialect().AltersConstraints()) {
    if (!ic::TableExists(db_, table)) {
      for (const std::string& sql : schemascript::PartitionStatements(false, p)) db_.Exec_NoRowCt(sql, Report::kLog);
      return;
    }
    if (!hasKey || !hasForeign) {
      if (!hasKey) Log("  Add Constraint: " + pk);
      if (!hasForeign) Log("  Add Constraint: " + fk);
      // Made again with its keys; a repeated count or one of a word that no
      // longer exists cannot be kept under them.
      const std::string create =
          StrFormat("CREATE TABLE %s_new(%s,CONSTRAINT %s PRIMARY KEY (FileID,WordID),CONSTRAINT %s FOREIGN KEY "
                    "(WordID) REFERENCES FtsWord(WordID) ON DELETE CASCADE) WITHOUT ROWID",
                    table.c_str(), PartitionColumns().c_str(), pk.c_str(), fk.c_str());
      const std::string copy = StrFormat(
          "INSERT OR IGNORE INTO %s_new(WordID,FileID,UseCt) SELECT WordID,FileID,UseCt FROM %s WHERE WordID IN "
          "(SELECT WordID FROM FtsWord)",
          table.c_str(), table.c_str());
      if (!ic::SqliteRebuildTable(db_, table, create, copy)) Log("Fail");
    }
  } else {
    if (!hasKey) {
      Log("  Add Constraint: " + pk);
      db_.Exec_NoRowCt(
          StrFormat("ALTER TABLE %s ADD CONSTRAINT %s PRIMARY KEY (FileID,WordID)", table.c_str(), pk.c_str()), Report::kLog);
    }
  }
  if (!ic::IndexExists(db_, table, idx)) {
    Log("  Add Constraint: " + idx);
    db_.Exec_NoRowCt(schemascript::PartitionWordIndexStatement(p), Report::kLog);
  }
  if (db_.Dialect().AltersConstraints() && !hasForeign) {
    Log("  Add Constraint: " + fk);
    db_.Exec_NoRowCt(StrFormat("ALTER TABLE %s ADD CONSTRAINT %s FOREIGN KEY (WordID) REFERENCES FtsWord(WordID) ON "
                               "DELETE CASCADE",
                               table.c_str(), fk.c_str()),
                     Report::kLog);
  }
}
