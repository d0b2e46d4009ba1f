// Where the two engines spell a statement differently: case-blind and
// case-exact pattern matches (LIKE, ILIKE, GLOB), column types, the
// catalog, the current date. Each backend provides its dialect
// (Backend::Dialect, MAdoDb::Dialect); callers compose statements with it
// instead of asking which engine they talk to. Texts handed in are values,
// quoted here as literals.
#pragma once

#include <string>
#include <string_view>

namespace lwdb {

class SqlDialect {
 public:
  virtual ~SqlDialect() = default;

  // True for the server engine (PostgreSQL).
  virtual bool IsServer() const = 0;

  // --- Matching -------------------------------------------------------------
  // The LIKE that ignores letter case (names and paths are matched so):
  // "LIKE" on SQLite, "ILIKE" on PostgreSQL.
  virtual const char* CaseBlindLike() const = 0;
  // The match of a stored text against a pattern in LIKE's spelling
  // ("budg%") that tells letter case apart, so that an index on the column
  // serves a prefix: "GLOB 'budg*'" on SQLite, "LIKE 'budg%'" on PostgreSQL.
  virtual std::string CaseExactMatch(std::string_view like) const = 0;
  // The condition that `column` begins with `typed`, where '*' and '?' are
  // wildcards and every other character stands for itself, letter case
  // told apart.
  virtual std::string BeginsWith(const std::string& column, std::string_view typed) const = 0;

  // --- Columns and dates ----------------------------------------------------
  // Whether a text value must be valid UTF-8 to be stored (the server's
  // database encoding checks it; SQLite keeps any bytes).
  virtual bool TextMustBeUtf8() const = 0;
  // A small integer column as a 64-bit value for sums and products (the
  // server computes in the column's own type, where they soon overflow;
  // SQLite always counts in 64 bits).
  virtual std::string WideInteger(const std::string& column) const = 0;
  // The type of a text column of up to `length` characters.
  virtual std::string TextType(int length) const = 0;
  // The current local date and time, the time base of every stored date.
  virtual const char* LocalNow() const = 0;

  // --- The catalog (statements giving one count; names without regard to case)
  virtual std::string CountTablesSql() const = 0;
  virtual std::string CountTableSql(const std::string& table) const = 0;
  virtual std::string CountColumnSql(const std::string& table, const std::string& column) const = 0;
  // `table` empty: an index of that name on any table.
  virtual std::string CountIndexSql(const std::string& table, const std::string& name) const = 0;
  virtual std::string CountForeignKeySql(const std::string& table, const std::string& column,
                                         const std::string& refTable) const = 0;
  // The columns of the table's primary key, one row each, in key order.
  virtual std::string PrimaryKeyColumnsSql(const std::string& table) const = 0;
};

const SqlDialect& SqliteDialect();
const SqlDialect& PgDialect();

}  // namespace lwdb
