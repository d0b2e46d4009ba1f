// The SQLite and PostgreSQL spellings of what SqlDialect names.
#include "db/SqlDialect.h"

#include "db/SqlHelper.h"
#include "util/Format.h"

namespace lwdb {

namespace {

// Turns a value into an SQL string literal through CSqlHelper::Quoted; the catalog statements
// below put every table, column and index name in through this.
std::string Q(const std::string& text) { return CSqlHelper::Quoted(text); }

// The embedded SQLite engine. Every capability is a constant answer, so callers may ask as often
// as they like.
class SqliteDialectImpl : public SqlDialect {
 public:
  bool IsServer() const override { return false; }
  bool EmbeddedFile() const override { return true; }
  bool WritesTableDirect() const override { return true; }
  bool WritesFileInTransaction() const override { return false; }
  bool DeletesWordCountsWithFile() const override { return true; }
  bool HasServerFunctions() const override { return false; }
  bool AltersConstraints() const override { return false; }
  bool FindsIndexByTable() const override { return true; }
  bool ReopensLostConnection() const override { return false; }
  bool IndexesNamePatterns() const override { return false; }
  const char* CaseBlindLike() const override { return "LIKE"; }
  // SQLite's LIKE ignores ASCII case, so the case-exact match is GLOB. LIKE's wildcards are mapped
  // to GLOB's ('%' to '*', '_' to '?'), giving "budg%" as GLOB 'budg*'.
  std::string CaseExactMatch(std::string_view like) const override {
    std::string glob(like);
    for (char& c : glob) {
      if (c == '%') c = '*';
      else if (c == '_') c = '?';
    }
    return "GLOB '" + CSqlHelper::Escaped(glob) + "'";
  }
  // '*' and '?' are already GLOB wildcards and pass through. '[' would open a GLOB character
  // class, so it becomes "[[]", a class holding only '['. The trailing '*' makes it a prefix, so
  // "a[1" gives column GLOB 'a[[]1*'.
  std::string BeginsWith(const std::string& column, std::string_view typed) const override {
    std::string pattern;
    for (char c : typed) {
      if (c == '[') pattern += "[[]";
      else pattern += c;
    }
    return column + " GLOB '" + CSqlHelper::Escaped(pattern) + "*'";
  }
  bool TextMustBeUtf8() const override { return false; }
  // SQLite already computes integer sums and products in 64 bits, so the column is used as it is.
  std::string WideInteger(const std::string& column) const override { return column; }
  std::string TextType(int length) const override { return StrFormat("nvarchar(%d)", length); }
  const char* LocalNow() const override { return "datetime('now','localtime')"; }
  std::string CountTablesSql() const override { return "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"; }
  std::string CountTableSql(const std::string& table) const override {
    // COLLATE NOCASE makes the name comparison ignore ASCII letter case.
    return "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=" + Q(table) + " COLLATE NOCASE";
  }
  std::string CountColumnSql(const std::string& table, const std::string& column) const override {
    return "SELECT COUNT(*) FROM pragma_table_info(" + Q(table) + ") WHERE name=" + Q(column) + " COLLATE NOCASE";
  }
  std::string CountIndexSql(const std::string& table, const std::string& name) const override {
    std::string sql = "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=" + Q(name) + " COLLATE NOCASE";
    // When `table` is empty, the condition on tbl_name is left out, so an index of that name on
    // any table counts.
    if (!table.empty()) sql += " AND tbl_name=" + Q(table) + " COLLATE NOCASE";
    return sql;
  }
  std::string CountForeignKeySql(const std::string& table, const std::string& column,
                                 const std::string& refTable) const override {
    return "SELECT COUNT(*) FROM pragma_foreign_key_list(" + Q(table) + ") WHERE \"from\"=" + Q(column) +
           " COLLATE NOCASE AND \"table\"=" + Q(refTable) + " COLLATE NOCASE";
  }
  std::string PrimaryKeyColumnsSql(const std::string& table) const override {
    // pk holds a column's 1-based position in the primary key and 0 for other columns, so
    // filtering on pk>0 and ordering by pk gives the key's columns in key order.
    return "SELECT name FROM pragma_table_info(" + Q(table) + ") WHERE pk>0 ORDER BY pk";
  }
  std::string IndexColumnCountSql(const std::string& name) const override {
    return "SELECT COUNT(*) FROM pragma_index_info(" + Q(name) + ")";
  }
};

// A table of the server's current schema, as a regclass expression (NULL
// when there is no such table). Unquoted names are kept in lower case there.
std::string PgRegclass(const std::string& table) { return "to_regclass(lower(" + Q(table) + "))"; }

// The PostgreSQL server engine; like the SQLite dialect, it answers every capability with a
// constant.
class PgDialectImpl : public SqlDialect {
 public:
  bool IsServer() const override { return true; }
  bool EmbeddedFile() const override { return false; }
  bool WritesTableDirect() const override { return false; }
  bool WritesFileInTransaction() const override { return true; }
  bool DeletesWordCountsWithFile() const override { return false; }
  bool HasServerFunctions() const override { return true; }
  bool AltersConstraints() const override { return true; }
  bool FindsIndexByTable() const override { return false; }
  bool ReopensLostConnection() const override { return true; }
  bool IndexesNamePatterns() const override { return true; }
  const char* CaseBlindLike() const override { return "ILIKE"; }
  std::string CaseExactMatch(std::string_view like) const override {
    // PostgreSQL's LIKE already tells case apart, so the pattern is passed on as it is, only
    // escaped for the literal.
    return "LIKE '" + CSqlHelper::Escaped(like) + "'";
  }
  std::string BeginsWith(const std::string& column, std::string_view typed) const override {
    // '*' and '?' become '%' and '_'. A literal '%', '_' or '\' gets a backslash, which the ESCAPE
    // clause declares as the escape character. So "5%*" becomes LIKE '5\%%%' before the literal is
    // escaped.
    std::string pattern;
    for (char c : typed) {
      if (c == '*') pattern += '%';
      else if (c == '?') pattern += '_';
      else if (c == '%' || c == '_' || c == '\\') pattern += std::string("\\") + c;
      else pattern += c;
    }
    return column + " LIKE '" + CSqlHelper::Escaped(pattern) + "%' ESCAPE '\\'";
  }
  bool TextMustBeUtf8() const override { return true; }
  // The cast makes the server sum and multiply in 64 bits rather than in the column's smaller
  // type.
  std::string WideInteger(const std::string& column) const override { return column + "::bigint"; }
  std::string TextType(int length) const override { return StrFormat("varchar(%d)", length); }
  const char* LocalNow() const override { return "LOCALTIMESTAMP"; }
  // Asked at every open: the catalog itself, which a new session reads far
  // faster than the information schema's views.
  std::string CountTablesSql() const override {
    // relkind r, p, v and f are ordinary tables, partitioned tables, views and foreign tables,
    // counted only in the session's current schema.
    return "SELECT COUNT(*) FROM pg_catalog.pg_class WHERE relkind IN ('r','p','v','f') AND "
           "relnamespace=(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname=current_schema())";
  }
  std::string CountTableSql(const std::string& table) const override {
    // Both sides are lowered, because unquoted names are stored in lower case.
    return "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema=current_schema() AND "
           "lower(table_name)=lower(" +
           Q(table) + ")";
  }
  std::string CountColumnSql(const std::string& table, const std::string& column) const override {
    return "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema=current_schema() AND "
           "lower(table_name)=lower(" +
           Q(table) + ") AND lower(column_name)=lower(" + Q(column) + ")";
  }
  std::string CountIndexSql(const std::string& table, const std::string& name) const override {
    std::string sql =
        "SELECT COUNT(*) FROM pg_indexes WHERE schemaname=current_schema() AND lower(indexname)=lower(" + Q(name) + ")";
    if (!table.empty()) sql += " AND lower(tablename)=lower(" + Q(table) + ")";
    return sql;
  }
  std::string CountForeignKeySql(const std::string& table, const std::string& column,
                                 const std::string& refTable) const override {
    // Each column number in the constraint's conkey array is joined to its attribute. This finds a
    // foreign key of `table` that references `refTable` through that column.
    return "SELECT COUNT(*) FROM pg_constraint c JOIN pg_attribute a ON a.attrelid=c.conrelid AND "
           "a.attnum=ANY(c.conkey) WHERE c.contype='f' AND c.conrelid=" +
           PgRegclass(table) + " AND c.confrelid=" + PgRegclass(refTable) + " AND a.attname=lower(" + Q(column) + ")";
  }
  std::string PrimaryKeyColumnsSql(const std::string& table) const override {
    // indkey is cast to an array so that array_position can give each column's place in the key,
    // which the ORDER BY uses to return key order.
    return "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid=i.indrelid AND a.attnum=ANY(i.indkey) "
           "WHERE i.indisprimary AND i.indrelid=" +
           PgRegclass(table) + " ORDER BY array_position(i.indkey::int2[],a.attnum)";
  }
  std::string IndexColumnCountSql(const std::string& name) const override {
    // COALESCE turns the empty result for a missing index into 0. indnatts counts every column of
    // the index, including INCLUDE columns.
    return "SELECT COALESCE((SELECT indnatts FROM pg_index WHERE indexrelid=" + PgRegclass(name) + "),0)";
  }
};

}  // namespace

// A function-local static is built once, at the first call, so the returned reference stays valid
// for the rest of the process.
const SqlDialect& SqliteDialect() {
  static const SqliteDialectImpl dialect;
  return dialect;
}

const SqlDialect& PgDialect() {
  static const PgDialectImpl dialect;
  return dialect;
}

}  // namespace lwdb
