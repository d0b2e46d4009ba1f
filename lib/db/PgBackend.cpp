// The server engine: PostgreSQL through libpq. Statements take "?"
// parameters, turned into $1, $2, ... here. Inside a transaction every
// statement runs under a savepoint, so that a failed statement leaves the
// transaction usable, as the program expects of a server (a failed insert
// is logged and the work goes on). Passwords never pass through here: libpq
// takes them from the password file. libpq itself is loaded with the first
// connection (PqLibrary.h).
//
// Round trips cost more than most statements here, so a connection keeps
// them few: its session settings go in one message, the server's version
// comes with the log-in, and a statement with parameters that keeps coming
// is prepared once and then only executed.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "db/Backend.h"
#include "db/BackendCommon.h"
#include "db/PqLibrary.h"
#include "db/SqlScan.h"
#include "platform/TimeZone.h"
#include "util/Format.h"

namespace lwdb {
namespace {

constexpr const char* kUniqueViolation = "23505";
constexpr unsigned kBoolOid = 16;

// Statements with parameters that this connection has seen: how often,
// and the name under which the server keeps them once prepared.
class PreparedStatements {
 public:
  // Texts remembered at most; later texts run unprepared, so statements
  // that carry their values in the text cannot crowd the server.
  static constexpr size_t kMaxTexts = 512;
  // Runs of a text before it is prepared. Preparing costs a round trip of
  // its own, which only pays when the text keeps coming: a one-shot role
  // sends most texts once or twice.
  static constexpr int kRunsBeforePrepare = 2;

  // The name of `sql` prepared, or nullptr when it is not (yet); counts
  // the run.
  const std::string* Find(const std::string& sql) {
    auto it = texts_.find(sql);
    if (it == texts_.end()) {
      if (texts_.size() < kMaxTexts) texts_.emplace(sql, Entry{1, {}});
      due_ = false;
      return nullptr;
    }
    due_ = ++it->second.runs > kRunsBeforePrepare;
    return it->second.name.empty() ? nullptr : &it->second.name;
  }
  // True when the text last passed to Find is to be prepared now.
  bool Due() const { return due_; }
  void Prepared(const std::string& sql, std::string name) { texts_[sql].name = std::move(name); }
  // The server refused it or can no longer use it (the tables it reads
  // changed shape): it starts again as a text never seen.
  void Forget(const std::string& sql) { texts_.erase(sql); }
  void Clear() { texts_.clear(); }

 private:
  struct Entry {
    int runs = 0;
    std::string name;
  };
  std::unordered_map<std::string, Entry> texts_;
  bool due_ = false;
};

struct PgConn {
  PGconn* pg = nullptr;
  int nextStatement = 0;
  PreparedStatements prepared;
  ~PgConn() { CloseDb(); }
  bool IsOpen() const { return pg != nullptr; }
  void CloseDb() {
    if (pg) Pq().finish(pg);
    pg = nullptr;
    prepared.Clear();
  }
  bool InTransaction() const {
    if (!pg) return false;
    PGTransactionStatusType s = Pq().transactionStatus(pg);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
  }
};
using ConnPtr = std::shared_ptr<PgConn>;

struct ResultDeleter {
  void operator()(PGresult* r) const { Pq().clear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

util::Status ClosedError() {
  EngineFailure failure;
  failure.code = CONNECTION_BAD;
  return EngineError("The database connection is closed.", std::move(failure));
}

// A failure the program itself finds, in the engine's form.
util::Status PlainError(std::string_view message) {
  EngineFailure failure;
  failure.code = PGRES_FATAL_ERROR;
  return EngineError(message, std::move(failure));
}

std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Error of a result (or of the connection when there is no result).
util::Status ErrorOf(PGconn* pg, const PGresult* res) {
  EngineFailure failure;
  std::string message;
  const char* msg = res ? Pq().resultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const char* sev = res ? Pq().resultErrorField(res, PG_DIAG_SEVERITY) : nullptr;
  if (msg) {
    message = std::string(sev ? sev : "ERROR") + ":  " + msg;
  } else {
    message = TrimEnd(pg ? Pq().errorMessage(pg) : "no connection");
  }
  const char* state = res ? Pq().resultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  if (state) failure.sqlState = state;
  failure.code = res ? static_cast<int>(Pq().resultStatus(res)) : PGRES_FATAL_ERROR;
  if (failure.sqlState == kUniqueViolation) {
    failure.uniqueViolation = true;
    const char* name = Pq().resultErrorField(res, PG_DIAG_CONSTRAINT_NAME);
    if (name) failure.uniqueName = name;
  }
  failure.connectionBroken = !pg || Pq().status(pg) == CONNECTION_BAD;
  // Classes 08 (connection), 53 (disk full, out of memory), 57 (server shut
  // down), 58 (system I/O) and XX (internal; XX001/XX002: damaged data).
  const std::string cls = failure.sqlState.substr(0, 2);
  failure.damaged = failure.sqlState == "XX001" || failure.sqlState == "XX002";
  failure.fatal =
      failure.connectionBroken || cls == "08" || cls == "53" || cls == "57" || cls == "58" || cls == "XX";
  return EngineError(message, std::move(failure));
}

bool IsOk(const PGresult* r) {
  if (!r) return false;
  ExecStatusType s = Pq().resultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY;
}

// "?" placeholders to $n.
std::string Numbered(const std::string& sql) {
  std::vector<size_t> at = FindPlaceholders(sql);
  if (at.empty()) return sql;
  std::string out;
  out.reserve(sql.size() + at.size() * 2);
  size_t prev = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    out.append(sql, prev, at[i] - prev);
    out += '$';
    out += std::to_string(i + 1);
    prev = at[i] + 1;
  }
  out.append(sql, prev, std::string::npos);
  return out;
}

// Parameter texts for libpq (text format; NULL stays null).
struct ParamTexts {
  std::vector<std::string> storage;
  std::vector<const char*> values;
  explicit ParamTexts(const std::vector<DbValue>& params) {
    storage.resize(params.size());
    values.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const DbValue& v = params[i];
      switch (v.kind) {
        case DbValue::kNull: values[i] = nullptr; continue;
        case DbValue::kInt: storage[i] = std::to_string(v.i); break;
        case DbValue::kDouble: storage[i] = StrFormat("%.17g", v.d); break;
        case DbValue::kText: storage[i] = v.s; break;
      }
      values[i] = storage[i].c_str();
    }
  }
};

class PgCursor : public Cursor {
 public:
  explicit PgCursor(Result res) : res_(std::move(res)), rows_(Pq().ntuples(res_.get())) {}
  util::StatusOr<bool> Next() override {
    if (row_ + 1 >= rows_) {
      row_ = rows_;
      return false;
    }
    ++row_;
    return true;
  }
  util::Status Rewind() override {
    row_ = -1;
    return util::Status::OK();
  }
  int64_t KnownRowCount() const override { return rows_; }
  int ColumnCount() const override { return Pq().nfields(res_.get()); }
  std::string ColumnName(int col) const override {
    const char* n = Pq().fname(res_.get(), col);
    return n ? n : "";
  }
  bool IsNull(int col) const override { return Pq().getisnull(res_.get(), row_, col) != 0; }
  bool GetInt(int col, int64_t* out) const override { return ParseIntText(NumberText(col), out); }
  bool GetDouble(int col, double* out) const override { return ParseDoubleText(NumberText(col), out); }
  bool GetText(int col, std::string* out) const override {
    if (IsNull(col)) {
      out->clear();
      return false;
    }
    out->assign(Pq().getvalue(res_.get(), row_, col), static_cast<size_t>(Pq().getlength(res_.get(), row_, col)));
    return true;
  }

 private:
  // The value's text for reading a number: null for NULL, "1" or "0" for a
  // boolean.
  const char* NumberText(int col) const {
    if (IsNull(col)) return nullptr;
    const char* v = Pq().getvalue(res_.get(), row_, col);
    if (Pq().ftype(res_.get(), col) == kBoolOid) return v[0] == 't' ? "1" : "0";
    return v;
  }

  Result res_;
  int rows_;
  int row_ = -1;
};

// Runs one step of work under a savepoint when a transaction is open, so a
// failure rolls back only that step.
class Guard {
 public:
  Guard(PGconn* pg, bool active) : pg_(pg), active_(active) {
    if (active_) Result(Pq().exec(pg_, "SAVEPOINT lw_stmt"));
  }
  void Done(bool ok) {
    if (!active_ || !pg_) return;
    if (Pq().status(pg_) != CONNECTION_OK) return;
    if (!ok) Result(Pq().exec(pg_, "ROLLBACK TO SAVEPOINT lw_stmt"));
    Result(Pq().exec(pg_, "RELEASE SAVEPOINT lw_stmt"));
  }

 private:
  PGconn* pg_;
  bool active_;
};

// The server's code for a prepared statement whose result no longer fits
// the tables it reads ("cached plan must not change result type").
constexpr const char* kFeatureNotSupported = "0A000";

// Runs one statement with parameters: through its prepared form when the
// connection has one, preparing it when it keeps coming, else as a single
// message that the server parses and plans afresh.
Result RunWithParams(PgConn& conn, const std::string& sql, const ParamTexts& texts) {
  PGconn* pg = conn.pg;
  const int n = static_cast<int>(texts.values.size());
  const std::string* name = conn.prepared.Find(sql);
  if (!name && conn.prepared.Due()) {
    std::string fresh = "lw_q_" + std::to_string(++conn.nextStatement);
    Result made(Pq().prepare(pg, fresh.c_str(), Numbered(sql).c_str(), n, nullptr));
    // A statement the server cannot prepare cannot run either: its error
    // is the statement's.
    if (!IsOk(made.get())) {
      conn.prepared.Forget(sql);
      return made;
    }
    conn.prepared.Prepared(sql, fresh);
    name = conn.prepared.Find(sql);
  }
  if (name) {
    Result res(Pq().execPrepared(pg, name->c_str(), n, texts.values.data(), nullptr, nullptr, 0));
    const char* state = res ? Pq().resultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (!(state && std::strcmp(state, kFeatureNotSupported) == 0)) return res;
    // The tables changed shape since it was prepared: it runs afresh (in a
    // transaction, from the step's savepoint) and is prepared again later.
    if (Pq().transactionStatus(pg) == PQTRANS_INERROR) Result(Pq().exec(pg, "ROLLBACK TO SAVEPOINT lw_stmt"));
    Result(Pq().exec(pg, ("DEALLOCATE " + *name).c_str()));
    conn.prepared.Forget(sql);
  }
  return Result(Pq().execParams(pg, Numbered(sql).c_str(), n, nullptr, texts.values.data(), nullptr, nullptr, 0));
}

// Runs `sql` with parameters and returns the result of the statement that
// produced rows (or the last one).
util::StatusOr<Result> Run(PgConn& conn, const std::string& sql, const std::vector<DbValue>& params) {
  PGconn* pg = conn.pg;
  Guard guard(pg, conn.InTransaction());
  Result keep;
  if (params.empty()) {
    // Several statements may come in one text.
    if (!Pq().sendQuery(pg, sql.c_str())) {
      util::Status failed = ErrorOf(pg, nullptr);
      guard.Done(false);
      return failed;
    }
    util::Status failed;
    while (PGresult* r = Pq().getResult(pg)) {
      Result res(r);
      if (!failed.ok()) continue;
      if (!IsOk(res.get())) {
        failed = ErrorOf(pg, res.get());
        continue;
      }
      if (!keep || Pq().resultStatus(res.get()) == PGRES_TUPLES_OK || Pq().resultStatus(keep.get()) != PGRES_TUPLES_OK)
        keep = std::move(res);
    }
    if (!failed.ok() || !keep) {
      if (failed.ok()) failed = ErrorOf(pg, nullptr);
      guard.Done(false);
      return failed;
    }
  } else {
    ParamTexts texts(params);
    keep = RunWithParams(conn, sql, texts);
    if (!IsOk(keep.get())) {
      util::Status failed = ErrorOf(pg, keep.get());
      guard.Done(false);
      return failed;
    }
  }
  guard.Done(true);
  return keep;
}

// Runs statements without parameters as one message, one round trip: the
// server answers each with its rows, in their order. A statement that
// fails ends the message (the server skips the rest). `meanwhile` runs
// once the message is sent (or could not be).
util::StatusOr<std::vector<Result>> RunTogether(PgConn& conn, const std::vector<std::string>& sqls,
                                                const std::function<void()>& meanwhile) {
  PGconn* pg = conn.pg;
  Guard guard(pg, conn.InTransaction());
  std::string text;
  for (const std::string& sql : sqls) {
    text += sql;
    text += ";\n";
  }
  const bool sent = Pq().sendQuery(pg, text.c_str()) != 0;
  // The caller's work runs while the server reads, plans and runs the
  // statements; libpq holds their answer until it is asked for it.
  if (meanwhile) meanwhile();
  if (!sent) {
    util::Status failed = ErrorOf(pg, nullptr);
    guard.Done(false);
    return failed;
  }
  std::vector<Result> results;
  util::Status failed;
  while (PGresult* r = Pq().getResult(pg)) {
    Result res(r);
    if (!failed.ok()) continue;
    if (!IsOk(res.get()))
      failed = ErrorOf(pg, res.get());
    else
      results.push_back(std::move(res));
  }
  if (failed.ok() && results.size() != sqls.size())
    failed = PlainError(StrFormat("ERROR:  %d statements gave %d results", static_cast<int>(sqls.size()),
                                  static_cast<int>(results.size())));
  guard.Done(failed.ok());
  if (!failed.ok()) return failed;
  return results;
}

class PgInserter : public TableInserter {
 public:
  PgInserter(ConnPtr conn, std::string table, std::vector<std::string> cols, int identity)
      : conn_(std::move(conn)), table_(std::move(table)), cols_(std::move(cols)), identity_(identity) {}
  ~PgInserter() override {
    if (conn_->IsOpen() && Pq().status(conn_->pg) == CONNECTION_OK)
      for (auto& [mask, name] : statements_) Result(Pq().exec(conn_->pg, ("DEALLOCATE " + name).c_str()));
  }
  const std::vector<std::string>& Columns() const override { return cols_; }
  int IdentityColumn() const override { return identity_; }

  util::StatusOr<int64_t> Insert(const std::vector<DbValue>& values, const std::vector<char>& isSet) override {
    if (!conn_->IsOpen()) return ClosedError();
    PGconn* pg = conn_->pg;
    Guard guard(pg, conn_->InTransaction());
    util::StatusOr<const std::string*> prepared = StatementFor(isSet);
    if (!prepared.ok()) {
      guard.Done(false);
      return prepared.status();
    }
    const std::string* name = *prepared;
    std::vector<DbValue> used;
    for (size_t c = 0; c < cols_.size(); ++c)
      if (isSet[c]) used.push_back(values[c]);
    ParamTexts texts(used);
    Result res(Pq().execPrepared(pg, name->c_str(), static_cast<int>(used.size()), texts.values.data(), nullptr,
                              nullptr, 0));
    if (!IsOk(res.get())) {
      util::Status failed = ErrorOf(pg, res.get());
      guard.Done(false);
      return failed;
    }
    guard.Done(true);
    int64_t identity = -1;
    if (identity_ >= 0 && Pq().ntuples(res.get()) == 1) ParseIntText(Pq().getvalue(res.get(), 0, 0), &identity);
    return identity;
  }

 private:
  util::StatusOr<const std::string*> StatementFor(const std::vector<char>& isSet) {
    auto it = statements_.find(isSet);
    if (it != statements_.end()) return &it->second;
    // The table is a plain name and stays unquoted, so that it folds to
    // lower case as in every other statement.
    std::string sql = InsertSql(table_, cols_, isSet, [](int n) { return "$" + std::to_string(n); });
    if (identity_ >= 0) sql += " RETURNING \"" + cols_[identity_] + "\"";
    std::string name = "lw_ins_" + std::to_string(++conn_->nextStatement);
    Result res(Pq().prepare(conn_->pg, name.c_str(), sql.c_str(), 0, nullptr));
    if (!IsOk(res.get())) return ErrorOf(conn_->pg, res.get());
    return &statements_.emplace(isSet, name).first->second;
  }

  ConnPtr conn_;
  std::string table_;
  std::vector<std::string> cols_;
  int identity_;
  std::map<std::vector<char>, std::string> statements_;
};

void IgnoreNotice(void*, const char*) {}

bool IsPlainName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The settings every session runs with.
constexpr const char* kSessionSettings =
    "SET client_encoding='UTF8';SET standard_conforming_strings=on;"
    "SET DateStyle='ISO, MDY';SET client_min_messages=warning;"
    // A command gives up after 180 seconds (the command time-out).
    "SET statement_timeout='180s';"
    // The program's statements read a few index pages each: a parallel
    // plan's workers take longer to start than they save, and on a small
    // machine they compete with the program for its cores.
    "SET max_parallel_workers_per_gather=0";

// Sends the session's settings in one message. The session's time zone is
// this process's, so that the server's local time (LOCALTIMESTAMP) is the
// local time the program writes itself: by name where the server knows
// it, else as the current offset, else the server's own. The statements of
// one message stand or fall together, so a refused zone sends the rest
// again.
util::Status ApplySessionSettings(PGconn* pg) {
  std::vector<std::string> zones;
  const std::string name = platform::LocalTimeZoneName();
  if (!name.empty()) {
    std::string quoted;
    for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    zones.push_back(";SET TIME ZONE '" + quoted + "'");
  }
  zones.push_back(";SET TIME ZONE INTERVAL '" + platform::LocalUtcOffset() + "' HOUR TO MINUTE");
  zones.push_back("");
  util::Status failed;
  for (const std::string& zone : zones) {
    const std::string sql = kSessionSettings + zone;
    if (!Pq().sendQuery(pg, sql.c_str())) return ErrorOf(pg, nullptr);
    failed = util::Status::OK();
    while (PGresult* r = Pq().getResult(pg)) {
      Result res(r);
      if (failed.ok() && !IsOk(res.get())) failed = ErrorOf(pg, res.get());
    }
    if (failed.ok() || Pq().status(pg) != CONNECTION_OK) break;
  }
  return failed;
}

class PgBackend : public Backend {
 public:
  ~PgBackend() override { Close(); }
  int Type() const override { return 1; }

  util::Status Open(const ConnectSpec& target) override {
    Close();
    util::StatusOr<const PqApi*> loaded = LoadPq();
    if (!loaded.ok()) {
      EngineFailure failure;
      failure.code = CONNECTION_BAD;
      failure.connectionBroken = true;
      return EngineError(loaded.status().message(), std::move(failure));
    }
    auto conn = std::make_shared<PgConn>();
    conn->pg = Pq().connectdb(target.conninfo.c_str());
    if (!conn->pg || Pq().status(conn->pg) != CONNECTION_OK) {
      util::Status failed = ErrorOf(conn->pg, nullptr);
      EngineFailure failure = EngineFailureOf(failed);
      failure.code = CONNECTION_BAD;
      conn->CloseDb();
      return EngineError(failed.message(), std::move(failure));
    }
    Pq().setNoticeProcessor(conn->pg, IgnoreNotice, nullptr);
    if (util::Status set = ApplySessionSettings(conn->pg); !set.ok()) {
      conn->CloseDb();
      return set;
    }
    conn_ = conn;
    source_ = StrFormat("%s:%s/%s", Pq().host(conn->pg), Pq().port(conn->pg), Pq().db(conn->pg));
    return util::Status::OK();
  }

  void Close() override {
    if (conn_) conn_->CloseDb();
    conn_.reset();
  }
  bool IsOpen() const override { return conn_ && conn_->IsOpen(); }

  util::StatusOr<int64_t> Exec(const std::string& sql, const std::vector<DbValue>& params) override {
    if (!IsOpen()) return ClosedError();
    util::StatusOr<Result> res = Run(*conn_, sql, params);
    if (!res.ok()) return res.status();
    return static_cast<int64_t>(std::atoll(Pq().cmdTuples(res->get())));
  }

  util::StatusOr<std::unique_ptr<Cursor>> Query(const std::string& sql, const std::vector<DbValue>& params) override {
    if (!IsOpen()) return ClosedError();
    util::StatusOr<Result> res = Run(*conn_, sql, params);
    if (!res.ok()) return res.status();
    return std::unique_ptr<Cursor>(std::make_unique<PgCursor>(std::move(*res)));
  }

  util::StatusOr<std::vector<std::unique_ptr<Cursor>>> QueryTogether(const std::vector<std::string>& sqls,
                                                                     const std::function<void()>& meanwhile) override {
    if (!IsOpen()) {
      if (meanwhile) meanwhile();
      return ClosedError();
    }
    util::StatusOr<std::vector<Result>> results = RunTogether(*conn_, sqls, meanwhile);
    if (!results.ok()) return results.status();
    std::vector<std::unique_ptr<Cursor>> cursors;
    for (Result& res : *results) cursors.push_back(std::make_unique<PgCursor>(std::move(res)));
    return cursors;
  }

  util::StatusOr<std::unique_ptr<TableInserter>> OpenInserter(const std::string& table) override {
    if (!IsOpen()) return ClosedError();
    if (!IsPlainName(table)) return PlainError("Not a table name: " + table);
    auto cur = Query(
        "SELECT a.attname, a.attidentity, pg_get_expr(d.adbin, d.adrelid) FROM pg_attribute a "
        "LEFT JOIN pg_attrdef d ON d.adrelid=a.attrelid AND d.adnum=a.attnum "
        "WHERE a.attrelid=to_regclass(?) AND a.attnum>0 AND NOT a.attisdropped ORDER BY a.attnum",
        {DbValue::Text(table)});
    if (!cur.ok()) return cur.status();
    std::vector<std::string> cols;
    int identity = -1;
    while ((*cur)->Next().value()) {
      std::string name, ident, def;
      (*cur)->GetText(0, &name);
      (*cur)->GetText(1, &ident);
      (*cur)->GetText(2, &def);
      cols.push_back(name);
      if (!ident.empty() || def.rfind("nextval(", 0) == 0) identity = static_cast<int>(cols.size()) - 1;
    }
    if (cols.empty()) return PlainError("ERROR:  relation \"" + table + "\" does not exist");
    return std::unique_ptr<TableInserter>(std::make_unique<PgInserter>(conn_, table, std::move(cols), identity));
  }

  util::Status Begin() override { return Simple("BEGIN"); }
  util::Status Commit() override {
    if (!IsOpen()) return Simple("COMMIT");
    // A transaction that failed ends in a rollback; never report it as stored.
    if (Pq().transactionStatus(conn_->pg) == PQTRANS_INERROR) {
      Simple("ROLLBACK").IgnoreError();
      return PlainError("ERROR:  the transaction failed and was rolled back");
    }
    return Simple("COMMIT");
  }
  util::Status Rollback() override { return Simple("ROLLBACK"); }
  bool InTransaction() const override { return conn_ && conn_->InTransaction(); }

  std::string IdentitySql() const override { return "SELECT lastval()"; }
  const SqlDialect& Dialect() const override { return PgDialect(); }
  std::string EngineName() const override { return "PostgreSQL"; }
  void Version(std::string* name, std::string* full) override {
    full->clear();
    name->clear();
    if (IsOpen()) {
      // The server tells its version at log-in; asked only when it did not.
      if (const char* told = Pq().parameterStatus(conn_->pg, "server_version")) {
        *full = told;
      } else {
        auto cur = Query("SHOW server_version", {});
        if (cur.ok() && (*cur)->Next().value()) (*cur)->GetText(0, full);
      }
    }
    *name = full->substr(0, full->find(' '));
  }
  bool SizeKb(double* out) override {
    if (!IsOpen()) return false;
    auto cur = Query("SELECT pg_database_size(current_database())", {});
    double v = 0;
    if (!cur.ok() || !(*cur)->Next().value() || !(*cur)->GetDouble(0, &v)) return false;
    *out = v / 1024.0;
    return true;
  }
  util::StatusOr<std::vector<std::string>> TablesLike(const std::string& pattern) override {
    auto cur = Query(
        "SELECT table_name FROM information_schema.tables WHERE table_schema=current_schema() "
        "AND table_name ILIKE ? ORDER BY table_name",
        {DbValue::Text(pattern)});
    if (!cur.ok()) return cur.status();
    std::vector<std::string> names;
    if (util::Status read = ReadTextColumn(**cur, &names); !read.ok()) return read;
    return names;
  }
  std::string DataSource() const override { return source_; }

 private:
  util::Status Simple(const char* sql) {
    if (!IsOpen()) return ClosedError();
    Result res(Pq().exec(conn_->pg, sql));
    if (!IsOk(res.get())) return ErrorOf(conn_->pg, res.get());
    return util::Status::OK();
  }

  ConnPtr conn_;
  std::string source_;
};

}  // namespace

std::unique_ptr<Backend> MakePgBackend() { return std::make_unique<PgBackend>(); }

}  // namespace lwdb
