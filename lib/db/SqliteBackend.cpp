// The embedded engine: one SQLite file. Foreign keys are enforced on every
// connection, the journal is a write-ahead log, and the embedded options of
// the connection string become pragmas. Prepared statements that repeat are
// kept in a small cache keyed by their text (SqliteStatementCache.h), so
// that a statement run again and again is compiled once.
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "db/Backend.h"
#include "db/BackendCommon.h"
#include "db/SqliteStatementCache.h"
#include "platform/FileOps.h"
#include "util/Format.h"

namespace lwdb {
namespace {

// Pages the write-ahead log may gather between checkpoints, per second of
// the connection string's flush interval.
constexpr int64_t kCheckpointPagesPerSecond = 1000;
constexpr int64_t kMinCheckpointPages = 1000;  // the engine's default
constexpr int64_t kMaxCheckpointPages = 50000;

// Opens `file` for reading only, through a URI (every byte of the path but
// letters, digits, "/" and "-._~" percent-encoded). `immutable` tells SQLite
// that no one changes the file while it is open, so that it neither locks
// it nor needs the write-ahead log's side files, which a read-only folder
// cannot hold.
int OpenReadOnly(const std::string& file, bool immutable, sqlite3** db) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : file) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
  int rc = sqlite3_open_v2(uri.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // The file is only read at the first statement: a write-ahead log that
  // cannot be opened shows there.
  if (rc == SQLITE_OK) rc = sqlite3_exec(*db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  return rc;
}

// The connection, shared by the backend and by every cursor and inserter
// opened on it, so that they can tell when it was closed under them.
struct SqliteConn {
  sqlite3* db = nullptr;
  SqliteStatementCache statements;

  ~SqliteConn() { CloseDb(); }
  bool IsOpen() const { return db != nullptr; }
  void CloseDb() {
    statements.Clear();
    if (db) sqlite3_close_v2(db);  // statements still out finalize later
    db = nullptr;
  }
  sqlite3_stmt* Take(const std::string& sql, int* rc) { return statements.Take(db, sql, rc); }
  void Give(sqlite3_stmt* st) { statements.Give(st, db != nullptr); }
};

using ConnPtr = std::shared_ptr<SqliteConn>;

util::Status ClosedError() {
  EngineFailure failure;
  failure.code = SQLITE_MISUSE;
  return EngineError("The database connection is closed.", std::move(failure));
}

// Names the unique index behind a "UNIQUE constraint failed: T.a, T.b"
// message: the unique index of T on exactly those columns, or "PK_" + T for
// the primary key.
std::string UniqueIndexName(sqlite3* db, int extended, const std::string& message) {
  const char* marker = "constraint failed: ";
  size_t p = message.find(marker);
  if (p == std::string::npos) return {};
  std::string list = message.substr(p + std::strlen(marker));
  std::string table;
  std::vector<std::string> cols;
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(", ", start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t dot = item.find('.');
    if (dot != std::string::npos) {
      table = item.substr(0, dot);
      cols.push_back(item.substr(dot + 1));
    }
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  if (table.empty()) return {};
  if (extended == SQLITE_CONSTRAINT_PRIMARYKEY) return "PK_" + table;
  std::string found;
  sqlite3_stmt* il = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, origin FROM pragma_index_list(?1) WHERE \"unique\"=1", -1, &il,
                         nullptr) != SQLITE_OK)
    return {};
  sqlite3_bind_text(il, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  while (found.empty() && sqlite3_step(il) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(il, 0));
    std::string origin = reinterpret_cast<const char*>(sqlite3_column_text(il, 1));
    std::vector<std::string> icols;
    sqlite3_stmt* ii = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", -1, &ii, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(ii, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(ii) == SQLITE_ROW) {
        const unsigned char* c = sqlite3_column_text(ii, 0);
        icols.push_back(c ? reinterpret_cast<const char*>(c) : "");
      }
      sqlite3_finalize(ii);
    }
    bool same = icols.size() == cols.size();
    for (size_t i = 0; same && i < cols.size(); ++i) same = strcasecmp(icols[i].c_str(), cols[i].c_str()) == 0;
    if (same) found = (origin == "pk") ? "PK_" + table : name;
  }
  sqlite3_finalize(il);
  return found;
}

util::Status ErrorOf(sqlite3* db, int rc) {
  EngineFailure failure;
  failure.code = db ? sqlite3_extended_errcode(db) : rc;
  const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int primary = failure.code & 0xff;
  failure.damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
  failure.fatal = failure.damaged || primary == SQLITE_FULL || primary == SQLITE_IOERR;
  if (failure.code == SQLITE_CONSTRAINT_UNIQUE || failure.code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    failure.uniqueViolation = true;
    failure.uniqueName = UniqueIndexName(db, failure.code, message);
  }
  return EngineError(message, std::move(failure));
}

int BindValue(sqlite3_stmt* st, int idx, const DbValue& v) {
  switch (v.kind) {
    case DbValue::kNull: return sqlite3_bind_null(st, idx);
    case DbValue::kInt: return sqlite3_bind_int64(st, idx, v.i);
    case DbValue::kDouble: return sqlite3_bind_double(st, idx, v.d);
    case DbValue::kText: return sqlite3_bind_text(st, idx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
  }
  return SQLITE_OK;
}

util::Status BindAll(sqlite3* db, sqlite3_stmt* st, const std::vector<DbValue>& params) {
  int want = sqlite3_bind_parameter_count(st);
  if (static_cast<size_t>(want) != params.size()) {
    EngineFailure failure;
    failure.code = SQLITE_RANGE;
    return EngineError(StrFormat("The statement takes %d parameters but %zu were given.", want, params.size()),
                       std::move(failure));
  }
  for (size_t i = 0; i < params.size(); ++i) {
    int rc = BindValue(st, static_cast<int>(i) + 1, params[i]);
    if (rc != SQLITE_OK) return ErrorOf(db, rc);
  }
  return util::Status::OK();
}

class SqliteCursor : public Cursor {
 public:
  SqliteCursor(ConnPtr conn, sqlite3_stmt* st) : conn_(std::move(conn)), st_(st) {}
  ~SqliteCursor() override { conn_->Give(st_); }

  util::StatusOr<bool> Next() override {
    if (!conn_->IsOpen()) return ClosedError();
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return ErrorOf(conn_->db, rc);
  }
  util::Status Rewind() override {
    sqlite3_reset(st_);  // bindings stay
    // A set whose connection was closed cannot be read again; the engine
    // has no words for that.
    return conn_->IsOpen() ? util::Status::OK() : EngineError("", EngineFailure());
  }
  int64_t KnownRowCount() const override { return -1; }
  int ColumnCount() const override { return sqlite3_column_count(st_); }
  std::string ColumnName(int col) const override {
    const char* n = sqlite3_column_name(st_, col);
    return n ? n : "";
  }
  bool IsNull(int col) const override { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
  bool GetInt(int col, int64_t* out) const override {
    switch (sqlite3_column_type(st_, col)) {
      case SQLITE_INTEGER: *out = sqlite3_column_int64(st_, col); return true;
      case SQLITE_FLOAT: *out = static_cast<int64_t>(sqlite3_column_double(st_, col)); return true;
      case SQLITE_TEXT: return ParseIntText(reinterpret_cast<const char*>(sqlite3_column_text(st_, col)), out);
      default: return false;
    }
  }
  bool GetDouble(int col, double* out) const override {
    switch (sqlite3_column_type(st_, col)) {
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: *out = sqlite3_column_double(st_, col); return true;
      case SQLITE_TEXT: return ParseDoubleText(reinterpret_cast<const char*>(sqlite3_column_text(st_, col)), out);
      default: return false;
    }
  }
  bool GetText(int col, std::string* out) const override {
    if (sqlite3_column_type(st_, col) == SQLITE_NULL) {
      out->clear();
      return false;
    }
    const unsigned char* t = sqlite3_column_text(st_, col);
    int n = sqlite3_column_bytes(st_, col);
    out->assign(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
    return true;
  }

 private:
  ConnPtr conn_;
  sqlite3_stmt* st_;
};

class SqliteInserter : public TableInserter {
 public:
  SqliteInserter(ConnPtr conn, std::string table, std::vector<std::string> cols, int identity)
      : conn_(std::move(conn)), table_(std::move(table)), cols_(std::move(cols)), identity_(identity) {}
  ~SqliteInserter() override {
    for (auto& [mask, st] : statements_) sqlite3_finalize(st);
  }
  const std::vector<std::string>& Columns() const override { return cols_; }
  int IdentityColumn() const override { return identity_; }

  util::StatusOr<int64_t> Insert(const std::vector<DbValue>& values, const std::vector<char>& isSet) override {
    if (!conn_->IsOpen()) return ClosedError();
    util::StatusOr<sqlite3_stmt*> prepared = StatementFor(isSet);
    if (!prepared.ok()) return prepared.status();
    sqlite3_stmt* st = *prepared;
    int idx = 0;
    for (size_t c = 0; c < cols_.size(); ++c) {
      if (!isSet[c]) continue;
      BindValue(st, ++idx, values[c]);
    }
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
      util::Status failed = ErrorOf(conn_->db, rc);
      sqlite3_reset(st);
      return failed;
    }
    sqlite3_reset(st);
    return static_cast<int64_t>(sqlite3_last_insert_rowid(conn_->db));
  }

 private:
  util::StatusOr<sqlite3_stmt*> StatementFor(const std::vector<char>& isSet) {
    if (lastStatement_ && isSet == lastMask_) return lastStatement_;
    auto it = statements_.find(isSet);
    if (it == statements_.end()) {
      std::string sql = InsertSql(QuoteName(table_), cols_, isSet, [](int) { return std::string("?"); });
      sqlite3_stmt* st = nullptr;
      int rc = sqlite3_prepare_v3(conn_->db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
      if (rc != SQLITE_OK) return ErrorOf(conn_->db, rc);
      it = statements_.emplace(isSet, st).first;
    }
    lastMask_ = isSet;
    lastStatement_ = it->second;
    return lastStatement_;
  }

  ConnPtr conn_;
  std::string table_;
  std::vector<std::string> cols_;
  int identity_;
  std::map<std::vector<char>, sqlite3_stmt*> statements_;
  std::vector<char> lastMask_;
  sqlite3_stmt* lastStatement_ = nullptr;
};

class SqliteBackend : public Backend {
 public:
  ~SqliteBackend() override { Close(); }
  int Type() const override { return 2; }

  util::Status Open(const ConnectSpec& target) override {
    Close();
    auto conn = std::make_shared<SqliteConn>();
    // A new index file is made private (0600) before SQLite fills it; its
    // -wal and -shm files take the same mode.
    if (!target.file.empty() && target.file != ":memory:" && target.file.rfind("file:", 0) != 0)
      platform::CreatePrivateFile(target.file);
    // A connection is used by one thread at a time, so SQLite need not lock
    // it around every call (a bind, a step, a reset for each row written).
    int rc = sqlite3_open_v2(target.file.c_str(), &conn->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    readOnly_ = false;
    if (rc == SQLITE_OK && platform::IsReadOnlyFile(target.file)) rc = SQLITE_READONLY;
    if (rc != SQLITE_OK && platform::IsReadOnlyFile(target.file)) {
      // An index that cannot be written (a read-only file, folder or mount)
      // is still searched: opened for reading only, and, when not even the
      // write-ahead log's side files can be made next to it, as a file no
      // one changes while it is open.
      conn->CloseDb();
      rc = OpenReadOnly(target.file, false, &conn->db);
      if (rc == SQLITE_CANTOPEN) {
        conn->CloseDb();
        rc = OpenReadOnly(target.file, true, &conn->db);
      }
      readOnly_ = rc == SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
      util::Status failed = ErrorOf(conn->db, rc);
      conn->CloseDb();
      return failed;
    }
    sqlite3_extended_result_codes(conn->db, 1);
    sqlite3_busy_timeout(conn->db, target.busyTimeoutMs > 0 ? target.busyTimeoutMs : 20000);
    conn_ = conn;
    file_ = target.file;
    std::string pragmas = "PRAGMA foreign_keys=ON;";
    if (target.cacheKb > 0) pragmas += StrFormat("PRAGMA cache_size=-%d;", target.cacheKb);
    // Reading the catalog also tells a file that is not a database.
    if (util::Status read = ExecPlain(pragmas + "SELECT COUNT(*) FROM sqlite_master;"); !read.ok()) {
      Close();
      return read;
    }
    // The write-ahead log changes the file for every later user; only an
    // empty file (about to become an index) or an index gets it, never
    // another program's database.
    int64_t tables = 0, ours = 0;
    QueryInt("SELECT COUNT(*) FROM sqlite_master", &tables);
    QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND lower(name)='uri'", &ours);
    const std::string mode = !readOnly_ && (tables == 0 || ours > 0) ? "PRAGMA journal_mode=WAL;" : "";
    if (util::Status set = ExecPlain(mode + "PRAGMA synchronous=NORMAL;"); !set.ok()) {
      Close();
      return set;
    }
    if (readOnly_) return util::Status::OK();
    // The checkpoint interval and the size limit are tuning: a connection
    // that cannot take them works all the same.
    if (target.flushIntervalS > 0) SetCheckpointInterval(target.flushIntervalS);
    if (target.maxSizeMb > 0) {
      int64_t pageSize = 4096;
      QueryInt("PRAGMA page_size", &pageSize);
      int64_t pages = static_cast<int64_t>(target.maxSizeMb) * 1024 * 1024 / (pageSize > 0 ? pageSize : 4096);
      ExecPlain(StrFormat("PRAGMA max_page_count=%lld;", static_cast<long long>(pages))).IgnoreError();
    }
    return util::Status::OK();
  }

  bool ReadOnly() const override { return IsOpen() && readOnly_; }

  void Close() override {
    if (conn_) conn_->CloseDb();
    conn_.reset();
  }
  bool IsOpen() const override { return conn_ && conn_->IsOpen(); }

  util::StatusOr<int64_t> Exec(const std::string& sql, const std::vector<DbValue>& params) override {
    if (!IsOpen()) return ClosedError();
    if (params.empty() && HasSecondStatement(sql)) {
      int64_t rows = 0;
      if (util::Status ran = ExecPlain(sql, &rows); !ran.ok()) return ran;
      return rows;
    }
    int rc;
    sqlite3_stmt* st = conn_->Take(sql, &rc);
    if (!st) return ErrorOf(conn_->db, rc);
    if (util::Status bound = BindAll(conn_->db, st, params); !bound.ok()) {
      conn_->Give(st);
      return bound;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      util::Status failed = ErrorOf(conn_->db, rc);
      conn_->Give(st);
      return failed;
    }
    const int64_t rows = sqlite3_stmt_readonly(st) ? 0 : sqlite3_changes64(conn_->db);
    conn_->Give(st);
    return rows;
  }

  util::StatusOr<std::unique_ptr<Cursor>> Query(const std::string& sql, const std::vector<DbValue>& params) override {
    if (!IsOpen()) return ClosedError();
    int rc;
    sqlite3_stmt* st = conn_->Take(sql, &rc);
    if (!st) return ErrorOf(conn_->db, rc);
    if (util::Status bound = BindAll(conn_->db, st, params); !bound.ok()) {
      conn_->Give(st);
      return bound;
    }
    return std::unique_ptr<Cursor>(std::make_unique<SqliteCursor>(conn_, st));
  }

  util::StatusOr<std::unique_ptr<TableInserter>> OpenInserter(const std::string& table) override {
    if (!IsOpen()) return ClosedError();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(conn_->db, "SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid", -1,
                                &st, nullptr);
    if (rc != SQLITE_OK) return ErrorOf(conn_->db, rc);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> cols;
    int identity = -1, pkCount = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      cols.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      const unsigned char* type = sqlite3_column_text(st, 1);
      if (sqlite3_column_int(st, 2) > 0) {
        ++pkCount;
        if (type && strcasecmp(reinterpret_cast<const char*>(type), "INTEGER") == 0)
          identity = static_cast<int>(cols.size()) - 1;
      }
    }
    sqlite3_finalize(st);
    if (cols.empty()) {
      EngineFailure failure;
      failure.code = SQLITE_ERROR;
      return EngineError("no such table: " + table, std::move(failure));
    }
    if (pkCount != 1) identity = -1;
    return std::unique_ptr<TableInserter>(std::make_unique<SqliteInserter>(conn_, table, std::move(cols), identity));
  }

  util::Status Begin() override { return IsOpen() ? ExecPlain("BEGIN IMMEDIATE") : ClosedError(); }
  util::Status Commit() override { return IsOpen() ? ExecPlain("COMMIT") : ClosedError(); }
  util::Status Rollback() override { return IsOpen() ? ExecPlain("ROLLBACK") : ClosedError(); }
  bool InTransaction() const override { return IsOpen() && !sqlite3_get_autocommit(conn_->db); }

  std::string IdentitySql() const override { return "SELECT last_insert_rowid()"; }
  const SqlDialect& Dialect() const override { return SqliteDialect(); }
  std::string EngineName() const override { return "SQLite"; }
  void Version(std::string* name, std::string* full) override {
    *full = sqlite3_libversion();
    size_t second = full->find('.', full->find('.') + 1);
    *name = full->substr(0, second);
  }
  bool SizeKb(double* out) override {
    int64_t pages = 0, size = 0;
    if (!QueryInt("PRAGMA page_count", &pages) || !QueryInt("PRAGMA page_size", &size)) return false;
    *out = static_cast<double>(pages) * static_cast<double>(size) / 1024.0;
    return true;
  }
  util::StatusOr<std::vector<std::string>> TablesLike(const std::string& pattern) override {
    auto cur = Query("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE ? ORDER BY name",
                     {DbValue::Text(pattern)});
    if (!cur.ok()) return cur.status();
    std::vector<std::string> names;
    if (util::Status read = ReadTextColumn(**cur, &names); !read.ok()) return read;
    return names;
  }
  std::string DataSource() const override { return file_; }

 private:
  static bool HasSecondStatement(const std::string& sql) {
    size_t semi = sql.find(';');
    return semi != std::string::npos && sql.find_first_not_of(" \t\r\n;", semi) != std::string::npos;
  }

  // Runs every statement of `sql` in turn (no parameters); the rows they
  // changed are added to `rows` when given.
  util::Status ExecPlain(const std::string& sql, int64_t* rows = nullptr) {
    const char* tail = sql.c_str();
    while (tail && *tail) {
      sqlite3_stmt* st = nullptr;
      int rc = sqlite3_prepare_v2(conn_->db, tail, -1, &st, &tail);
      if (rc != SQLITE_OK) return ErrorOf(conn_->db, rc);
      if (!st) continue;  // blank or comment only
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) {
        util::Status failed = ErrorOf(conn_->db, rc);
        sqlite3_finalize(st);
        return failed;
      }
      if (rows && !sqlite3_stmt_readonly(st)) *rows += sqlite3_changes64(conn_->db);
      sqlite3_finalize(st);
    }
    return util::Status::OK();
  }

  // Committed transactions wait in the write-ahead log until a checkpoint
  // moves them into the file; under synchronous=NORMAL that checkpoint is
  // the only step that waits for the disk. The engine's default (1,000
  // pages) checkpoints after nearly every batch the indexer writes; a flush
  // interval lets about a thousand pages gather per second of it instead.
  // As with the interval, a power cut keeps the file consistent and may lose
  // only the transactions committed since the last checkpoint. The log file
  // is cut back to that size after a checkpoint, should one large
  // transaction have made it bigger.
  void SetCheckpointInterval(int seconds) {
    const int64_t pages = std::clamp<int64_t>(int64_t{seconds} * kCheckpointPagesPerSecond, kMinCheckpointPages,
                                              kMaxCheckpointPages);
    int64_t pageSize = 4096;
    QueryInt("PRAGMA page_size", &pageSize);
    ExecPlain(StrFormat("PRAGMA wal_autocheckpoint=%lld;PRAGMA journal_size_limit=%lld;",
                        static_cast<long long>(pages), static_cast<long long>(pages * pageSize)))
        .IgnoreError();
  }

  bool QueryInt(const char* sql, int64_t* out) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn_->db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
    bool ok = sqlite3_step(st) == SQLITE_ROW;
    if (ok) *out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return ok;
  }

  ConnPtr conn_;
  std::string file_;
  bool readOnly_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeSqliteBackend() { return std::make_unique<SqliteBackend>(); }

}  // namespace lwdb
