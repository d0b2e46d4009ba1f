// The one interface both database engines sit behind. MAdoDb speaks only to
// this; SqliteBackend.cpp and PgBackend.cpp are the two implementations.
// Statements arrive with positional "?" parameters; each engine binds them
// its own way. Nothing here throws: every call that can fail returns a
// util::Status (or a util::StatusOr with its result) whose text is the
// engine's own and whose EngineFailure tells the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/SqlDialect.h"
#include "util/Status.h"

namespace lwdb {

// One value going into or coming out of a statement.
struct DbValue {
  enum Kind { kNull, kInt, kDouble, kText };
  Kind kind = kNull;
  int64_t i = 0;
  double d = 0;
  std::string s;

  static DbValue Null() { return {}; }
  static DbValue Int(int64_t v) { DbValue x; x.kind = kInt; x.i = v; return x; }
  static DbValue Double(double v) { DbValue x; x.kind = kDouble; x.d = v; return x; }
  static DbValue Text(std::string v) { DbValue x; x.kind = kText; x.s = std::move(v); return x; }
};

// What an engine tells of a failed call besides its text, carried as the
// detail of the status the call returns.
struct EngineFailure final : util::Status::Detail {
  int code = 0;              // engine result code (SQLite rc, libpq status)
  std::string sqlState;      // PostgreSQL SQLSTATE, "" on SQLite
  bool uniqueViolation = false;
  std::string uniqueName;    // the violated unique index or key, as the engine names it
  bool connectionBroken = false;
  // The failure ends any work that writes: the disk is full, the storage
  // fails, the connection is gone, or the database is damaged.
  bool fatal = false;
  // The database itself is damaged (malformed pages, not a database).
  bool damaged = false;

  std::unique_ptr<util::Status::Detail> Clone() const override { return std::make_unique<EngineFailure>(*this); }
};

// The status of a failed engine call: `message` in the engine's words, and
// a code that says how bad it is: kCorruption for a damaged database,
// kIoError for a failure that ends writing work, else kDbError.
util::Status EngineError(std::string_view message, EngineFailure failure);
// What the engine told of `status`; all blank when it is ok or did not come
// from an engine.
const EngineFailure& EngineFailureOf(const util::Status& status);

// A forward result set. Rewind goes back before the first row so that a
// caller can move backwards by reading again.
class Cursor {
 public:
  virtual ~Cursor() = default;
  // Moves to the next row: true on a row, false at the end.
  virtual util::StatusOr<bool> Next() = 0;
  virtual util::Status Rewind() = 0;
  // Total rows when known without reading (-1 otherwise).
  virtual int64_t KnownRowCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int col) const = 0;
  // Values of the current row.
  virtual bool IsNull(int col) const = 0;
  // False when the value is NULL or is not a number.
  virtual bool GetInt(int col, int64_t* out) const = 0;
  virtual bool GetDouble(int col, double* out) const = 0;
  // The value as text; false when NULL.
  virtual bool GetText(int col, std::string* out) const = 0;
};

// A kept-open INSERT into one table (the table-direct path). Columns are
// those of the table, in table order.
class TableInserter {
 public:
  virtual ~TableInserter() = default;
  virtual const std::vector<std::string>& Columns() const = 0;
  // Index of the identity column, -1 when the table has none.
  virtual int IdentityColumn() const = 0;
  // Inserts one row; `isSet[c]` tells which columns carry a value (the
  // others take their defaults). Gives the new identity (-1 when the
  // engine tells none).
  virtual util::StatusOr<int64_t> Insert(const std::vector<DbValue>& values, const std::vector<char>& isSet) = 0;
};

// Settings taken from a connection string (ConnString.h parses them).
struct ConnectSpec {
  int type = -1;  // 2 embedded (SQLite), 1 server (PostgreSQL)
  // SQLite
  std::string file;
  int cacheKb = 0;          // 0: engine default
  int busyTimeoutMs = 0;
  int maxSizeMb = 0;
  int flushIntervalS = 0;   // seconds committed work may wait for the disk; 0: engine default
  // PostgreSQL: a libpq conninfo without password (passwords come from the
  // password file).
  std::string conninfo;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int Type() const = 0;
  virtual util::Status Open(const ConnectSpec& target) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Runs a statement; gives the number of rows it changed.
  virtual util::StatusOr<int64_t> Exec(const std::string& sql, const std::vector<DbValue>& params) = 0;
  virtual util::StatusOr<std::unique_ptr<Cursor>> Query(const std::string& sql,
                                                        const std::vector<DbValue>& params) = 0;
  // Runs statements without parameters, each giving rows, in one exchange
  // where the engine has a round trip to spare (a server reads them in one
  // message): a cursor per statement, in their order. A failure of any
  // one fails the call. The embedded engine runs them one after another.
  // `meanwhile` (may be empty) runs exactly once, on this thread, while the
  // engine works: a server has the message by then, so work of the caller's
  // that need not wait for the rows (freeing the last search's) costs no
  // time of its own; the embedded engine runs it first.
  virtual util::StatusOr<std::vector<std::unique_ptr<Cursor>>> QueryTogether(const std::vector<std::string>& sqls,
                                                                             const std::function<void()>& meanwhile) {
    if (meanwhile) meanwhile();
    std::vector<std::unique_ptr<Cursor>> cursors;
    for (const std::string& sql : sqls) {
      util::StatusOr<std::unique_ptr<Cursor>> one = Query(sql, {});
      if (!one.ok()) return one.status();
      cursors.push_back(std::move(*one));
    }
    return cursors;
  }
  virtual util::StatusOr<std::unique_ptr<TableInserter>> OpenInserter(const std::string& table) = 0;

  virtual util::Status Begin() = 0;
  virtual util::Status Commit() = 0;
  virtual util::Status Rollback() = 0;
  virtual bool InTransaction() const = 0;

  // "SELECT @@IDENTITY" in this engine's words.
  virtual std::string IdentitySql() const = 0;
  // How this engine spells what the engines spell differently.
  virtual const SqlDialect& Dialect() const = 0;
  // Engine name and version: ("SQLite", "3.40", "3.40.1").
  virtual std::string EngineName() const = 0;
  virtual void Version(std::string* name, std::string* full) = 0;
  // Database size in kilobytes; false when unknown.
  virtual bool SizeKb(double* out) = 0;
  // Tables whose name matches a LIKE pattern, as created.
  virtual util::StatusOr<std::vector<std::string>> TablesLike(const std::string& pattern) = 0;
  // Data source: the file, or host/port/database.
  virtual std::string DataSource() const = 0;
  // True when the database was opened for reading only, because it cannot
  // be written (a read-only file, folder or mount): searches run, every
  // statement that writes fails.
  virtual bool ReadOnly() const { return false; }
};

std::unique_ptr<Backend> MakeSqliteBackend();
std::unique_ptr<Backend> MakePgBackend();

}  // namespace lwdb
