// Catalog questions and key changes of the schema steps, on both engines.
#include "database/InstallCatalog.h"

#include "db/AdoDb.h"
#include "util/Format.h"

namespace installcatalog {
namespace {

std::string Q(const std::string& text) { return CSqlHelper::Quoted(text); }

// A table of the server's current schema, as a regclass expression (NULL
// when there is no such table). Unquoted names are kept in lower case there.
std::string PgRegclass(const std::string& table) { return "to_regclass(lower(" + Q(table) + "))"; }

int Count(MAdoDb& db, const std::string& sql) {
  int n = 0;
  return db.QueryOneInt(sql, n, Report::kSilent) ? n : 0;
}

}  // namespace

bool TableExists(MAdoDb& db, const std::string& table) {
  if (db.IsSqlCe())
    return Count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=" + Q(table) +
                         " COLLATE NOCASE") > 0;
  return Count(db, "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema=current_schema() AND "
                   "lower(table_name)=lower(" +
                       Q(table) + ")") > 0;
}

bool ColumnExists(MAdoDb& db, const std::string& table, const std::string& column) {
  if (db.IsSqlCe())
    return Count(db, "SELECT COUNT(*) FROM pragma_table_info(" + Q(table) + ") WHERE name=" + Q(column) +
                         " COLLATE NOCASE") > 0;
  return Count(db, "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema=current_schema() AND "
                   "lower(table_name)=lower(" +
                       Q(table) + ") AND lower(column_name)=lower(" + Q(column) + ")") > 0;
}

bool IndexExists(MAdoDb& db, const std::string& table, const std::string& name) {
  if (db.IsSqlCe()) {
    std::string sql = "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=" + Q(name) + " COLLATE NOCASE";
    if (!table.empty()) sql += " AND tbl_name=" + Q(table) + " COLLATE NOCASE";
    return Count(db, sql) > 0;
  }
  std::string sql = "SELECT COUNT(*) FROM pg_indexes WHERE schemaname=current_schema() AND lower(indexname)=lower(" +
                    Q(name) + ")";
  if (!table.empty()) sql += " AND lower(tablename)=lower(" + Q(table) + ")";
  return Count(db, sql) > 0;
}

std::vector<std::string> PrimaryKeyColumns(MAdoDb& db, const std::string& table) {
  std::string sql =
      db.IsSqlCe()
          ? "SELECT name FROM pragma_table_info(" + Q(table) + ") WHERE pk>0 ORDER BY pk"
          : "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid=i.indrelid AND a.attnum=ANY(i.indkey) "
            "WHERE i.indisprimary AND i.indrelid=" +
                PgRegclass(table) + " ORDER BY array_position(i.indkey::int2[],a.attnum)";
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
  if (db.IsSqlCe())
    return Count(db, "SELECT COUNT(*) FROM pragma_foreign_key_list(" + Q(table) + ") WHERE \"from\"=" + Q(column) +
                         " COLLATE NOCASE AND \"table\"=" + Q(refTable) + " COLLATE NOCASE") > 0;
  return Count(db, "SELECT COUNT(*) FROM pg_constraint c JOIN pg_attribute a ON a.attrelid=c.conrelid AND "
                   "a.attnum=ANY(c.conkey) WHERE c.contype='f' AND c.conrelid=" +
                       PgRegclass(table) + " AND c.confrelid=" + PgRegclass(refTable) + " AND a.attname=lower(" +
                       Q(column) + ")") > 0;
}

std::string TextType(MAdoDb& db, int length) {
  return StrFormat(db.IsSqlCe() ? "nvarchar(%d)" : "varchar(%d)", length);
}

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

bool SqliteRebuildTable(MAdoDb& db, const std::string& table, const std::string& create, const std::string& copy,
                        const std::vector<std::string>& extra) {
  // The switch works only outside a transaction; while it is off, dropping
  // FtsWord (say) leaves the rows that refer to it alone.
  db.Exec_NoRowCt("PRAGMA foreign_keys=OFF", Report::kLog);
  bool ok = db.BeginTrans();
  const std::string fresh = table + "_new";
  std::vector<std::string> script = {"DROP TABLE IF EXISTS " + fresh, create, copy, "DROP TABLE " + table,
                                     "ALTER TABLE " + fresh + " RENAME TO " + table};
  script.insert(script.end(), extra.begin(), extra.end());
  for (const std::string& sql : script) {
    if (!ok) break;
    ok = db.Exec_NoRowCt(sql, Report::kLog);
  }
  if (ok) {
    ok = db.CommitTrans();
  } else if (db.IsInTrans()) {
    db.RollbackTrans();
  }
  db.Exec_NoRowCt("PRAGMA foreign_keys=ON", Report::kLog);
  return ok;
}

}  // namespace installcatalog
