// Catalog questions and key changes of the schema steps, on both engines.
#include "database/InstallCatalog.h"

#include "db/AdoDb.h"
#include "util/Format.h"

namespace installcatalog {
namespace {

std::string Q(const std::string& text) { return CSqlHelper::Quoted(text); }

// A failed query counts as 0, so every Exists helper answers false on error.
int Count(MAdoDb& db, const std::string& sql) {
  int n = 0;
  return db.QueryOneInt(sql, n, Report::kSilent) ? n : 0;
}

}  // namespace

bool TableExists(MAdoDb& db, const std::string& table) {
  return Count(db, db.Dialect().CountTableSql(table)) > 0;
}

bool ColumnExists(MAdoDb& db, const std::string& table, const std::string& column) {
  return Count(db, db.Dialect().CountColumnSql(table, column)) > 0;
}

bool IndexExists(MAdoDb& db, const std::string& table, const std::string& name) {
  return Count(db, db.Dialect().CountIndexSql(table, name)) > 0;
}

int IndexColumnCount(MAdoDb& db, const std::string& name) {
  return Count(db, db.Dialect().IndexColumnCountSql(name));
}

// The column order is whatever the dialect's statement returns. The callback returns true so the
// reader goes on to the next row.
std::vector<std::string> PrimaryKeyColumns(MAdoDb& db, const std::string& table) {
  const std::string sql = db.Dialect().PrimaryKeyColumnsSql(table);
  std::vector<std::string> out;
  db.m_arReader.ForEachRow(
      sql,
      [&](MAdoRec& row) {
        out.push_back(row.Get_s(0));
        return true;
      },
      Report::kSilent);
  return out;
}

bool HasForeignKey(MAdoDb& db, const std::string& table, const std::string& column, const std::string& refTable) {
  return Count(db, db.Dialect().CountForeignKeySql(table, column, refTable)) > 0;
}

std::string TextType(MAdoDb& db, int length) {
  return db.Dialect().TextType(length);
}

// Ordered by cid, which is declaration order. dflt_value is the default's expression text, so
// ColumnDefinitions can paste it back unchanged.
std::vector<Column> SqliteColumns(MAdoDb& db, const std::string& table) {
  std::vector<Column> out;
  db.m_arReader.ForEachRow(
      "SELECT name,type,\"notnull\",dflt_value FROM pragma_table_info(" + Q(table) + ") ORDER BY cid",
      [&](MAdoRec& row) {
        Column c;
        c.name = row.Get_s(0);
        c.type = row.Get_s(1);
        c.notNull = row.Get_i(2) != 0;
        c.defaultValue = row.Get_s(3);
        out.push_back(std::move(c));
        return true;
      },
      Report::kSilent);
  return out;
}

// Example: {Id, INTEGER, not null, default 0} and {Name, TEXT} give "Id INTEGER NOT NULL DEFAULT
// 0,Name TEXT". An empty list gives "".
std::string ColumnDefinitions(const std::vector<Column>& columns) {
  std::string out;
  for (const Column& c : columns) {
    if (!out.empty()) out += ',';
    out += c.name;
    if (!c.type.empty()) out += ' ' + c.type;
    if (c.notNull) out += " NOT NULL";
    if (!c.defaultValue.empty()) out += " DEFAULT " + c.defaultValue;
  }
  return out;
}

// `create` must build the table named table + "_new", and `copy` must fill it from the old table.
// The extra statements run after the rename, for example to rebuild indexes.
bool SqliteRebuildTable(MAdoDb& db, const std::string& table, const std::string& create, const std::string& copy,
                        const std::vector<std::string>& extra) {
  // The switch works only outside a transaction; while it is off, dropping
  // FtsWord (say) leaves the rows that refer to it alone.
  db.Exec_NoRowCt("PRAGMA foreign_keys=OFF", Report::kLog);
  // If the transaction cannot begin, ok is false and no statement of the script runs.
  bool ok = db.BeginTrans();
  const std::string fresh = table + "_new";
  std::vector<std::string> script = {"DROP TABLE IF EXISTS " + fresh, create, copy, "DROP TABLE " + table,
                                     "ALTER TABLE " + fresh + " RENAME TO " + table};
  script.insert(script.end(), extra.begin(), extra.end());
  for (const std::string& sql : script) {
    // Stops at the first failed statement, and the whole script is then rolled back.
    if (!ok) break;
    ok = db.Exec_NoRowCt(sql, Report::kLog);
  }
  if (ok) {
    ok = db.CommitTrans();
  } else if (db.IsInTrans()) {
    db.RollbackTrans();
  }
  // This runs on both success and failure, so a failed rebuild does not leave foreign-key checks
  // off.
  db.Exec_NoRowCt("PRAGMA foreign_keys=ON", Report::kLog);
  return ok;
}

}  // namespace installcatalog
