// Where the two engines differ: how a statement is spelled (case-blind and
// case-exact pattern matches, LIKE, ILIKE, GLOB; column types; the catalog;
// the current date) and what the engine does differently (an embedded file
// or a server, table-direct writes, transactions per file, server
// functions). Each backend provides its dialect (Backend::Dialect,
// MAdoDb::Dialect); callers compose statements with it and ask its named
// capabilities instead of asking which engine they talk to. Texts handed in
// are values, quoted here as literals.
#pragma once

#include <string>
#include <string_view>

namespace lwdb {

class SqlDialect {
 public:
  virtual ~SqlDialect() = default;

  // True for the server engine (PostgreSQL).
  virtual bool IsServer() const = 0;

  // --- What the engine does differently --------------------------------------
  // The index is one file this process opens itself (SQLite): it has a size
  // on disk, it can be compacted, its statistics are kept by us.
  virtual bool EmbeddedFile() const = 0;
  // New rows of Uri, FtsWord and the word-count partitions go through
  // kept-open table-direct inserts (MAdoDb::Table_OpenRec); otherwise by
  // statements.
  virtual bool WritesTableDirect() const = 0;
  // The writes of one file (its row, its words) run in a transaction of
  // their own, begun and ended around the file.
  virtual bool WritesFileInTransaction() const = 0;
  // A file's word counts are deleted together with its row; otherwise the
  // partitions are cleaned of orphans afterwards.
  virtual bool DeletesWordCountsWithFile() const = 0;
  // The schema holds insert functions (spInsertUri, the ten-row word-count
  // insert of each partition) that callers use and patches make again.
  virtual bool HasServerFunctions() const = 0;
  // Keys and constraints are added to and dropped from an existing table by
  // ALTER TABLE; otherwise the table is made again with them.
  virtual bool AltersConstraints() const = 0;
  // An index is looked up in the catalog by its table and its name;
  // otherwise by its name alone.
  virtual bool FindsIndexByTable() const = 0;
  // A connection lost during long work is opened once more, so that the
  // failure can still be recorded.
  virtual bool ReopensLostConnection() const = 0;
  // The engine's own index of file names serves a case-blind name pattern
  // (ILIKE), so the program's trigram filter is not added.
  virtual bool IndexesNamePatterns() const = 0;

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
  // The number of columns of the index `name` (0 when there is none).
  virtual std::string IndexColumnCountSql(const std::string& name) const = 0;
};

const SqlDialect& SqliteDialect();
const SqlDialect& PgDialect();

}  // namespace lwdb
