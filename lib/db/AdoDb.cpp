// The connection object: statements, sets, transactions, errors, logging.
#include "db/AdoDb.h"

#include <strings.h>

#include <cstdio>

#include "db/ConnString.h"
#include "db/Schema.h"
#include "db/SqlScan.h"
#include "log/LogMgr.h"
#include "platform/MessageBox.h"
#include "platform/Reporter.h"
#include "platform/Messages.h"
#include "util/Format.h"
#include "util/FormatNumeric.h"
#include "util/TextHelpers.h"

namespace {

// Printed in the diagnostics block that BuildDiagnostics builds.
constexpr const char* kProgramVersion = "5.6.1.0";
constexpr const char* kSupportLine =
    "Please send the text below to Quenwick support (support@quenwick.com) to report this error.";

// Names the caller in SQL log lines; a value not listed gives "Unknown".
const char* SourceName(eDbmsSrc src) {
  switch (src) {
    case eDbmsSrc_Exec_NoRowCt: return "Exec_NoRowCt";
    case eDbmsSrc_Exec: return "Exec";
    case eDbmsSrc_OpenRec: return "OpenRec";
    case eDbmsSrc_Prep_Query: return "Prep_Query";
  }
  return "Unknown";
}

using util::ReplaceAll;
using util::Trim;

// A key name as the user reads it: "_" become blanks, "aaa" a dash, and
// anything from the first quote on is cut.
size_t FindMarker(const std::string& text) {
  // Finds the first occurrence of the marker, ignoring case; a text shorter than six bytes never
  // matches.
  for (size_t i = 0; i + 6 <= text.size(); ++i)
    if (strncasecmp(text.c_str() + i, "_GREP_", 6) == 0) return i;
  return std::string::npos;
}

// For example "IX_GREP_File_Name'": the marker and what precedes it go, giving "File_Name'"; the
// quote cut gives "File_Name"; the blanks give "File Name". Likewise "Foldaaaname" becomes
// "Fold-name".
std::string FriendlyKeyName(std::string name) {
  size_t marker = FindMarker(name);
  if (marker != std::string::npos) name = name.substr(marker + 6);
  size_t quote = name.find('\'');
  if (quote != std::string::npos) name.erase(quote);
  ReplaceAll(name, "_", " ");
  ReplaceAll(name, "aaa", "-");
  return Trim(name);
}

// Only non-empty runs of ASCII letters, digits and underscores pass, because QueryRowCt pastes the
// table name straight into SQL.
bool IsPlainName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

MAdoDb::MAdoDb() { m_arReader.AttachDatabase(this); }

// Closing here also rolls back any open transaction (see CloseConn).
MAdoDb::~MAdoDb() { Close(); }

// --- Connection --------------------------------------------------------------

bool MAdoDb::OpenConn(const std::string& conString) { return Connect(conString).ok(); }

// When already open, OK is returned without comparing conString with the open connection, so a
// caller must close first to switch. Otherwise the type, the saved string and both errors are
// reset before parsing.
util::Status MAdoDb::Connect(const std::string& conString) {
  if (IsOpen()) return util::Status::OK();
  type_ = eDbmsUnknown;
  conString_.clear();
  last_ = util::Status::OK();
  lastEngineErr_ = util::Status::OK();
  util::StatusOr<lwdb::ConnectSpec> parsed = connstr::ToConnectSpec(conString);
  if (!parsed.ok()) {
    // A parse failure becomes InvalidArgument, and Fail stores it in last_.
    return Fail(util::Status::InvalidArgument(parsed.status().message() +
                                              "  Failure during: m_pConnection->Open()\r\n  hResOpen=0x80004005"));
  }
  const lwdb::ConnectSpec& target = *parsed;
  // The embedded type gets the SQLite backend; every other type gets the PostgreSQL backend.
  std::unique_ptr<lwdb::Backend> backend =
      target.type == eDbmsSqlCe ? lwdb::MakeSqliteBackend() : lwdb::MakePgBackend();
  if (util::Status opened = backend->Open(target); !opened.ok()) {
    // The raw engine status goes to lastEngineErr_ for GetSqlErr, while last_ gets an IoError
    // carrying the engine's code; backend_ stays unset.
    lastEngineErr_ = opened;
    return Fail(util::Status::IoError(Trim(opened.message()) + "  Failure during: m_pConnection->Open()\r\n  hResOpen=" +
                                      StrFormat("%d", lwdb::EngineFailureOf(opened).code)));
  }
  backend_ = std::move(backend);
  // connGeneration_ rises with each successful connect; Table_AddNew compares it to reopen sets
  // that belong to an earlier connection.
  ++connGeneration_;
  conString_ = Trim(conString);
  type_ = static_cast<eDbmsType>(target.type);
  backend_->Version(&versionName_, &versionFull_);
  // A fresh connection starts with no bound parameters and no transaction, and the lost, fatal and
  // damaged marks cleared.
  params_.clear();
  inTrans_ = false;
  lost_ = false;
  fatalErr_.clear();
  damaged_ = false;
  return util::Status::OK();
}

// Failures pass through here so that last_ always holds the newest one.
util::Status MAdoDb::Fail(util::Status status) {
  last_ = status;
  return status;
}

bool MAdoDb::CloseConn() {
  DropReadAhead();
  // Any open transaction is rolled back before the backend closes, and an error from the rollback
  // is ignored.
  if (inTrans_ && backend_) backend_->Rollback().IgnoreError();
  rec_.Close();
  rec2_.Close();
  if (backend_) backend_->Close();
  backend_.reset();
  params_.clear();
  inTrans_ = false;
  return true;
}

bool MAdoDb::CloseReOpenConn() {
  // Connect takes its argument by reference and clears conString_ before parsing it, so passing
  // conString_ itself would parse an empty string.
  std::string s = conString_;
  CloseConn();
  return OpenConn(s);
}

void MAdoDb::Close() { CloseConn(); }

bool MAdoDb::IsOpen() const { return backend_ && backend_->IsOpen(); }

bool MAdoDb::IsReadOnly() const { return IsOpen() && backend_->ReadOnly(); }

bool MAdoDb::IsSqlCe(const std::string& conString) { return connstr::IsEmbeddedProvider(conString); }

std::string MAdoDb::GetDbmsType(int type) {
  switch (type) {
    case eDbmsUnknown: return "Unknown";
    case eDbmsJet: return "Jet";
    case eDbmsMssql: return "PostgreSQL";
    case eDbmsSqlCe: return "SQLite";
    case eDbmsOracle: return "Oracle";
  }
  return "Error";
}

std::string MAdoDb::GetDbmsDesc(bool withVersion) {
  // When the backend gave no version name, the description reads, for example, "SQLite Unknown".
  std::string name = versionName_.empty() ? "Unknown" : versionName_;
  std::string desc = GetDbmsType(type_) + " " + name;
  if (withVersion) desc += "(" + versionFull_ + ")";
  return desc;
}

// Passwords are masked, so the result can go into logs and the diagnostics block.
void MAdoDb::GetConString(std::string& out) const { out = connstr::MaskPasswords(conString_); }

std::string MAdoDb::GetDbConnected() const { return backend_ ? backend_->DataSource() : std::string(); }

bool MAdoDb::GetDbSize_d(double& out) {
  out = 0;
  // out is zeroed first, so callers get 0 when the connection is closed or the backend cannot tell
  // the size.
  return IsOpen() && backend_->SizeKb(&out);
}

bool MAdoDb::GetDbSize(std::string& out) {
  double kb = 0;
  bool ok = GetDbSize_d(kb);
  // Formats even on failure, so out always holds a size text (that of 0 when the size is unknown).
  out = CFormatNumeric::SmartSize(kb);
  return ok;
}

bool MAdoDb::GetFtsWordCount_TableNames(std::vector<std::string>& out) {
  out.clear();
  if (!IsOpen()) return false;
  util::StatusOr<std::vector<std::string>> names = backend_->TablesLike(schema::kPartitionLike);
  if (!names.ok()) {
    TakeError(names.status()).IgnoreError();
    return false;
  }
  // Names of the prefix plus one letter are rebuilt through PartitionTable to the canonical
  // spelling; any other name passes as it came.
  const size_t len = std::string(schema::kPartitionPrefix).size();
  for (const std::string& n : *names) {
    // Engines that fold names to lower case report "ftswordcount_a".
    if (n.size() == len + 1 && strncasecmp(n.c_str(), schema::kPartitionPrefix, len) == 0)
      out.push_back(schema::PartitionTable(n[len]));
    else
      out.push_back(n);
  }
  return true;
}

void MAdoDb::Part_LookupTable(const std::string& word, char& out) { out = schema::PartitionOf(word); }

void MAdoDb::AlwaysLog(const std::string& text) {
  if (log_) log_->AlwaysLog(text);
}

// --- Errors ------------------------------------------------------------------

std::string MAdoDb::ErrorText(const util::Status& failure, bool leadingBreak) const {
  // Unique violations, whether flagged by the engine or recognised by the marker in the message,
  // become a readable duplicate-entry line. The engine's key name is used when it gives one;
  // otherwise the whole message is cleaned.
  const lwdb::EngineFailure& err = lwdb::EngineFailureOf(failure);
  const std::string& message = failure.message();
  std::string text;
  if (err.uniqueViolation || FindMarker(message) != std::string::npos) {
    std::string name =
        err.uniqueViolation && !err.uniqueName.empty() ? schema::CanonicalKeyName(err.uniqueName) : message;
    text = "Cannot save record because: \r\n\tA Unique entry already exists with this [" + FriendlyKeyName(name) +
           "]\t\t\t";
  } else {
    text = Trim(message);
    // Drop bracketed prefixes: keep what follows the third "]".
    size_t p = std::string::npos;
    int seen = 0;
    // For example "[a][b][c] Text" keeps " Text", which is then trimmed to "Text"; with fewer than
    // three "]" the message stays whole.
    for (size_t i = 0; i < text.size() && seen < 3; ++i)
      if (text[i] == ']' && ++seen == 3) p = i;
    if (p != std::string::npos) text = Trim(text.substr(p + 1));
  }
  // An empty result stays empty even with leadingBreak, so callers can test for no text.
  if (text.empty()) return text;
  return (leadingBreak ? "\r\n" : "") + text;
}

void MAdoDb::GetSqlErr(std::string& out, bool leadingBreak) const { out = ErrorText(lastEngineErr_, leadingBreak); }

void MAdoDb::NoteFatal(const util::Status& failure) {
  const lwdb::EngineFailure& err = lwdb::EngineFailureOf(failure);
  // Only failures the engine marks fatal count. The first fatal message is kept and logged once;
  // later ones can only add the damaged mark.
  if (!err.fatal) return;
  if (fatalErr_.empty()) {
    fatalErr_ = Trim(failure.message());
    // A fatal failure without text is named by its code.
    if (fatalErr_.empty()) fatalErr_ = "database error " + std::to_string(err.code);
    AlwaysLog("MAdoDb: the work stops: " + fatalErr_);
  }
  // damaged_ stops RunStatement and Table_Update from writing until the next successful connect.
  if (err.damaged) damaged_ = true;
}

util::Status MAdoDb::TakeError(const util::Status& failure) {
  NoteFatal(failure);
  lastEngineErr_ = failure;
  std::string text = ErrorText(failure, false);
  // The fallback text for when the message cleans down to nothing.
  if (text.empty()) text = "  Unknown Error: 70229";
  return Fail(util::Status(failure.code(), text));
}

std::string MAdoDb::BuildDiagnostics(const std::string& sql, const std::string& message) {
  std::string size;
  // The size and the connection string are read when the block is built, and the string is masked.
  GetDbSize(size);
  std::string conn;
  GetConString(conn);
  std::string block = kSupportLine;
  block += "\r\n\r\n";
  block += "<<<<<<<<<<< Begin diagnostics >>>>>>>>>>>>\r\n";
  block += "Dbms Desc  [" + GetDbmsDesc(true) + "]\r\n";
  block += "Dbms Size  [" + size + "]\r\n";
  block += "Connection [" + conn + "]\r\n\r\n";
  block += "Error   [" + message + "]\r\n";
  block += "SQL     [" + sql + "]\r\n";
  block += std::string("Version [") + kProgramVersion + "]\r\n";
  block += "<<<<<<<<<<< End diagnostics >>>>>>>>>>>>";
  return block;
}

void MAdoDb::ReportErr(const std::string& sql, const std::string& message) {
  // The log is flushed before the modal question, so the log on disk is complete while the user
  // decides.
  if (log_) log_->Flush();
  std::string text = "Error: [" + message +
                     "]\r\n\r\nCopy diagnostics to clipboard? (To report this error, paste this into a new email)";
  platform::Reporter& reporter = platform::CurrentReporter();
  int answer = reporter.Ask("Lookwise", "Database Error", text,
                            platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_SYSTEMMODAL);
  if (answer != platform::IDYES) return;
  std::string block = BuildDiagnostics(sql, message);
  // When the clipboard cannot take the block, it goes to standard error instead.
  if (!reporter.CopyToClipboard(block)) std::fprintf(stderr, "%s\n", block.c_str());
}

// --- Statements ----------------------------------------------------------------

void MAdoDb::Prep_Set(int64_t value) { params_.push_back(lwdb::DbValue::Int(value)); }
// The length argument is ignored; the whole text is bound.
void MAdoDb::Prep_Set_s(int /*length*/, const std::string& text) { params_.push_back(lwdb::DbValue::Text(text)); }
void MAdoDb::Prep_Set_Null() { params_.push_back(lwdb::DbValue::Null()); }
void MAdoDb::Prep_Reset() { params_.clear(); }

// The i-th placeholder takes the i-th value. Placeholders beyond the values stay "?", and values
// beyond the placeholders are dropped.
std::string MAdoDb::WithParams(const std::string& sql, const std::vector<lwdb::DbValue>& params) const {
  if (params.empty()) return sql;
  std::vector<size_t> at = lwdb::FindPlaceholders(sql);
  std::string out;
  out.reserve(sql.size() + params.size() * 8);
  size_t prev = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    out.append(sql, prev, at[i] - prev);
    // Skips the one-byte placeholder itself.
    prev = at[i] + 1;
    if (i >= params.size()) {
      out += '?';
      continue;
    }
    const lwdb::DbValue& v = params[i];
    switch (v.kind) {
      case lwdb::DbValue::kNull: out += "NULL"; break;
      case lwdb::DbValue::kInt: out += std::to_string(v.i); break;
      // %.15g keeps 15 significant digits.
      case lwdb::DbValue::kDouble: out += StrFormat("%.15g", v.d); break;
      case lwdb::DbValue::kText: out += Quoted(v.s); break;
    }
  }
  out.append(sql, prev, std::string::npos);
  return out;
}

// With forLog false, sql becomes the filled statement. With forLog true it becomes the raw SQL,
// then each value on its own line, then the filled statement.
void MAdoDb::Reformat_Exec(std::string& sql, bool forLog) const {
  std::string filled = WithParams(sql, params_);
  if (!forLog) {
    sql = filled;
    return;
  }
  std::string values;
  for (const auto& v : params_) {
    switch (v.kind) {
      case lwdb::DbValue::kNull: values += "NULL\r\n"; break;
      case lwdb::DbValue::kInt: values += std::to_string(v.i) + "\r\n"; break;
      case lwdb::DbValue::kDouble: values += StrFormat("%.15g", v.d) + "\r\n"; break;
      case lwdb::DbValue::kText: values += Quoted(v.s) + "\r\n"; break;
    }
  }
  sql = "RawSQL=" + sql + "\r\nParams=\r\n" + values + filled;
}

void MAdoDb::LogStatement(eDbmsSrc src, const std::string& sql) const {
  // Nothing is formatted unless the SQL log is on.
  if (!log_ || !log_->SqlLogIsEnabled()) return;
  log_->WriteSqlLog(StrFormat("MAdoDb::%s() [%s]", SourceName(src), WithParams(sql, params_).c_str()), false);
}

util::Status MAdoDb::StatementFailed(const std::string& sql, const std::vector<lwdb::DbValue>& params,
                                     const util::Status& failure, Report report) {
  NoteFatal(failure);
  lastEngineErr_ = failure;
  if (report == Report::kSilent) {
    // The caller handles a silent failure: it gets the text with the status;
    // the failure kept on the object carries none.
    last_ = util::Status::DbError("");
    return util::Status(failure.code(), ErrorText(failure, false));
  }
  const lwdb::EngineFailure& err = lwdb::EngineFailureOf(failure);
  std::string stmt = WithParams(sql, params);
  // The code is printed as eight hex digits of its unsigned 32-bit value, so a negative code shows
  // in two's complement.
  std::string comErr = StrFormat("Error\n\tCode=%08lx\n\tCode meaning=%s\n\tSource=%s\n\tDescription=%s\n",
                                 static_cast<unsigned long>(static_cast<unsigned>(err.code)),
                                 err.sqlState.empty() ? "" : err.sqlState.c_str(),
                                 backend_ ? backend_->EngineName().c_str() : "", Trim(failure.message()).c_str());
  std::string text = ErrorText(failure, false) + " GetComErr=" + comErr;
  // kShow writes to the SQL log (when the application log is on) and asks the user; any other
  // report instead puts the statement in front of the text.
  if (report == Report::kShow) {
    if (log_ && log_->AppLogIsEnabled()) log_->WriteSqlLog("MAdoError!" + text + " " + stmt, true);
    ReportErr(stmt, ErrorText(failure, false));
  } else {
    text = stmt + "> " + text;
  }
  // Every failure that is not silent is logged through AlwaysLog.
  AlwaysLog(text);
  return Fail(util::Status(failure.code(), text));
}

util::Status MAdoDb::RunStatement(eDbmsSrc src, const std::string& sql, Report report, int64_t* rows) {
  if (rows) *rows = 0;
  // Any statement first drops the read-ahead cursors, since it may change the rows they hold.
  DropReadAhead();
  LogStatement(src, sql);
  // Parameters are taken and cleared before the open and damaged checks, so a refused call never
  // leaves values bound for the next statement.
  std::vector<lwdb::DbValue> params = std::move(params_);
  params_.clear();
  if (!IsOpen()) return Fail(util::Status::InvalidArgument("The database connection is not open."));
  if (damaged_) {
    return Fail(util::Status::Corruption("The database is damaged; nothing more is written to it: " + fatalErr_));
  }
  std::string text = sql;
  if (params.size() > 1 && type_ == eDbmsSqlCe) {
    // The embedded engine runs several parameters as plain text.
    AlwaysLog("Reformat: " + sql);
    // For example, with two values "a=? AND b=?" runs as inline text and nothing is bound; a
    // single value is still bound.
    text = WithParams(sql, params);
    params.clear();
  }
  util::StatusOr<int64_t> changed = backend_->Exec(text, params);
  if (!changed.ok()) return StatementFailed(text, params, changed.status(), report);
  // rows is written only on success; it was zeroed at the start.
  if (rows) *rows = *changed;
  return util::Status::OK();
}

util::Status MAdoDb::Execute(const std::string& sql, Report report, int64_t* rows) {
  // A null rows pointer selects the no-row-count name for the log.
  return RunStatement(rows ? eDbmsSrc_Exec : eDbmsSrc_Exec_NoRowCt, sql, report, rows);
}

int MAdoDb::Exec(const std::string& sql, Report report) {
  int64_t rows = 0;
  // A failure returns 0, the same as a statement that changed no rows; the count is narrowed to
  // int.
  if (!RunStatement(eDbmsSrc_Exec, sql, report, &rows).ok()) return 0;
  return static_cast<int>(rows);
}

bool MAdoDb::Exec_NoRowCt(const std::string& sql, Report report) {
  return RunStatement(eDbmsSrc_Exec_NoRowCt, sql, report, nullptr).ok();
}

bool MAdoDb::Exec_NoRowCt_MaxSpeed(const std::string& sql, Report report) {
  // Takes the same path as Exec_NoRowCt.
  return RunStatement(eDbmsSrc_Exec_NoRowCt, sql, report, nullptr).ok();
}

// --- Reading -------------------------------------------------------------------

util::Status MAdoDb::OpenSet(eDbmsSrc src, const std::string& sql, MAdoRec& set, Report report, bool oneRow) {
  LogStatement(src, sql);
  std::vector<lwdb::DbValue> params = std::move(params_);
  params_.clear();
  // The set is closed and tied to this database before any check, so a refused call leaves it
  // empty with error_ set.
  set.Close();
  set.db_ = this;
  set.oneRow_ = oneRow;
  if (!IsOpen()) {
    util::Status status = Fail(util::Status::InvalidArgument("The database connection is not open."));
    set.error_ = status.message();
    return status;
  }
  // A read-ahead cursor for exactly the same SQL replaces a new query, but only when no parameters
  // were bound.
  if (std::unique_ptr<lwdb::Cursor> kept = TakeReadAhead(sql, !params.empty())) {
    if (set.Attach(std::move(kept), this)) return util::Status::OK();
  }
  auto cursor = backend_->Query(sql, params);
  if (!cursor.ok() || !set.Attach(std::move(*cursor), this)) {
    // On a query failure error_ gets the cleaned engine text; OpenRec_Failure then asks the user
    // when required and, on the server type, probes the connection.
    if (!cursor.ok()) set.error_ = TakeError(cursor.status()).message();
    OpenRec_Failure(WithParams(sql, params), set, report);
    return last_;
  }
  set.oneRow_ = oneRow;
  return util::Status::OK();
}

util::Status MAdoDb::Open(const std::string& sql, MAdoRec& set, Report report) {
  return OpenSet(eDbmsSrc_OpenRec, sql, set, report, false);
}

util::Status MAdoDb::OpenTogether(const std::vector<std::string>& sqls, const std::vector<MAdoRec*>& sets,
                                  Report report, const std::function<void()>& meanwhile) {
  // Its statements may write (a search remembers the words it looked up).
  DropReadAhead();
  std::string all;
  for (const std::string& sql : sqls) {
    LogStatement(eDbmsSrc_OpenRec, sql);
    // The statements are joined only for the failure report, separated by ";" and a line break.
    all += (all.empty() ? "" : ";\r\n") + sql;
  }
  params_.clear();
  // The rows the sets held (many, after a large search) are freed while a
  // server works.
  auto letGo = [&sets, &meanwhile] {
    for (MAdoRec* set : sets) set->Close();
    if (meanwhile) meanwhile();
  };
  for (MAdoRec* set : sets) set->db_ = this;
  // A count mismatch, an empty list or a closed connection is refused before any query. Even then
  // the sets are closed and meanwhile runs.
  if (sets.empty() || sets.size() != sqls.size() || !IsOpen()) {
    letGo();
    util::Status status = Fail(util::Status::InvalidArgument(
        IsOpen() ? "A statement without its set." : "The database connection is not open."));
    if (!sets.empty()) sets[0]->error_ = status.message();
    return status;
  }
  // letGo runs inside QueryTogether, while the server works.
  auto cursors = backend_->QueryTogether(sqls, letGo);
  bool ok = cursors.ok();
  // Stops at the first set that will not attach; every set is then closed, so none holds part of a
  // result.
  for (size_t i = 0; ok && i < sets.size(); ++i) ok = sets[i]->Attach(std::move((*cursors)[i]), this);
  if (ok) return util::Status::OK();
  if (!cursors.ok()) sets[0]->error_ = TakeError(cursors.status()).message();
  for (MAdoRec* set : sets) set->Close();
  OpenRec_Failure(all, *sets[0], report);
  return last_;
}

void MAdoDb::ReadAhead(const std::vector<std::string>& sqls) {
  DropReadAhead();
  // Nothing is read ahead on an embedded file database.
  if (sqls.empty() || !IsOpen() || Dialect().EmbeddedFile()) return;
  auto cursors = backend_->QueryTogether(sqls, {});
  if (!cursors.ok()) {
    // A new or old-layout database lacks some of the tables or columns.
    if (log_ && log_->SqlLogIsEnabled())
      log_->WriteSqlLog("MAdoDb::ReadAhead() read on their own instead: " + Trim(cursors.status().message()), false);
    return;
  }
  // Cursors are kept by their exact SQL text; emplace does not replace, so a repeated statement
  // keeps only its first cursor.
  for (size_t i = 0; i < sqls.size() && i < cursors->size(); ++i)
    readAhead_.emplace(sqls[i], std::move((*cursors)[i]));
}

std::unique_ptr<lwdb::Cursor> MAdoDb::TakeReadAhead(const std::string& sql, bool withParams) {
  if (readAhead_.empty()) return nullptr;
  // With bound parameters the SQL text does not identify the rows, so no kept cursor is used.
  auto it = withParams ? readAhead_.end() : readAhead_.find(sql);
  if (it == readAhead_.end()) {
    // A statement that may write makes every kept row doubtful.
    const size_t start = sql.find_first_not_of(" \t\r\n");
    // A statement that does not start with SELECT after leading blanks, an empty one included,
    // drops every kept cursor.
    if (start == std::string::npos || strncasecmp(sql.c_str() + start, "SELECT", 6) != 0) DropReadAhead();
    return nullptr;
  }
  std::unique_ptr<lwdb::Cursor> rows = std::move(it->second);
  // Each kept cursor serves a single statement.
  readAhead_.erase(it);
  return rows;
}

bool MAdoDb::OpenRec(const std::string& sql, MAdoRec& set, Report report) {
  return OpenSet(eDbmsSrc_OpenRec, sql, set, report, false).ok();
}

bool MAdoDb::Prep_Query(const std::string& sql, MAdoRec& set, Report report) {
  return OpenSet(eDbmsSrc_Prep_Query, sql, set, report, false).ok();
}

bool MAdoDb::QueryOneRow(const std::string& sql, MAdoRec& set, Report report, bool oneRow) {
  set.Close();
  return OpenSet(eDbmsSrc_Prep_Query, sql, set, report, oneRow).ok();
}

void MAdoDb::OpenRec_Failure(const std::string& sql, MAdoRec& set, Report report) {
  // Only kShow asks the user.
  if (report == Report::kShow) ReportErr(sql, last_.message());
  // A probe for a lost connection follows a failure only on the server type.
  if (IsMssql()) CheckLostConnection();
}

void MAdoDb::CheckLostConnection() {
  if (lost_ || !backend_) return;
  // A probe query that fails, or that returns no row, counts as a lost connection.
  auto probe = backend_->Query("SELECT 1", {});
  if (probe.ok()) {
    util::StatusOr<bool> row = (*probe)->Next();
    if (row.ok() && *row) return;
  }
  HandleLostConnection();
}

void MAdoDb::HandleLostConnection() {
  // lost_ makes this run once per connection: one notification, one close and one message. Connect
  // clears the mark.
  if (lost_) return;
  lost_ = true;
  if (notify_) notify_->Post(kMsgDbConnectionLost, 0, 0);
  // After this close, every later call finds the connection not open.
  CloseConn();
  platform::CurrentReporter().ShowError("Lookwise", "", "Database connection was lost.\t\t");
}

bool MAdoDb::QueryOneInt(const std::string& sql, int& out, Report report) {
  int64_t v = 0;
  bool ok = QueryOneInt64(sql, v, report);
  out = ok ? static_cast<int>(v) : 0;
  return ok;
}

bool MAdoDb::QueryOneInt64(const std::string& sql, int64_t& out, Report report) {
  out = 0;
  // rec2_ is the set shared by the single-value helpers and is closed after each read. A query
  // that returns no row counts as a failure, and out keeps its cleared value.
  bool ok = QueryOneRow(sql, rec2_, report, true) && !rec2_.IsEOF();
  if (ok) out = rec2_.Get_i64(0, 0);
  rec2_.Close();
  return ok;
}

bool MAdoDb::QueryOneDouble(const std::string& sql, double& out, Report report) {
  out = 0;
  bool ok = QueryOneRow(sql, rec2_, report, true) && !rec2_.IsEOF();
  if (ok) out = rec2_.Get_d(0, 0);
  rec2_.Close();
  return ok;
}

bool MAdoDb::QueryOneString(const std::string& sql, std::string& out, Report report) {
  out.clear();
  bool ok = QueryOneRow(sql, rec2_, report, true) && !rec2_.IsEOF();
  if (ok) rec2_.Get_s(out, 0);
  rec2_.Close();
  return ok;
}

bool MAdoDb::QueryIdentity(int& out, Report report) {
  if (!backend_) {
    out = 0;
    return false;
  }
  // Bound parameters are cleared so that the identity query runs on its own.
  params_.clear();
  return QueryOneInt(backend_->IdentitySql(), out, report);
}

bool MAdoDb::QueryIdentity64(int64_t& out, Report report) {
  if (!backend_) {
    out = 0;
    return false;
  }
  params_.clear();
  return QueryOneInt64(backend_->IdentitySql(), out, report);
}

int MAdoDb::QueryRowCt(const std::string& table) {
  // A name that is not plain gives 0, as does a failed count; Silent means a missing table never
  // asks the user.
  if (!IsPlainName(table)) return 0;
  int n = 0;
  params_.clear();
  return QueryOneInt("SELECT COUNT(*) FROM " + table, n, Report::kSilent) ? n : 0;
}

std::string MAdoDb::QueryRowCt_s(const std::string& table) { return std::to_string(QueryRowCt(table)); }

bool MAdoDb::QueryServerDate(std::string& out, Report report) {
  std::string fn;
  GetDbms_DateFunction(fn);
  params_.clear();
  // The date function comes from the connected dbms type.
  return QueryOneString("SELECT " + fn, out, report);
}

void MAdoDb::CloseRec() { rec_.Close(); }

// --- Table-direct ----------------------------------------------------------------

bool MAdoDb::Table_OpenRec(const std::string& table, MAdoRec& set, Report report, bool keyset) {
  DropReadAhead();
  if (log_ && log_->SqlLogIsEnabled()) log_->WriteSqlLog("MAdoDb::Table_OpenRec() sTable=" + table, false);
  if (set.OpenTableDirect(table, this, keyset)) return true;
  OpenRec_Failure("Table_OpenRec(" + table + ")", set, report);
  return false;
}

bool MAdoDb::Table_AddNew(const std::string& table, MAdoRec& set) {
  // A set that inserts but was opened on an earlier connection is reopened first: on its own
  // table, or on the named one when it has none.
  if (set.inserter_ && set.connGeneration_ != connGeneration_) {
    const std::string openOn = set.table_.empty() ? table : set.table_;
    if (!Table_OpenRec(openOn, set, Report::kSilent)) return false;
  }
  return set.AddNew();
}

bool MAdoDb::Table_Update(const std::string& table, MAdoRec& set, Report report) {
  DropReadAhead();
  // A damaged database takes no update; false is returned without recording a new error.
  if (damaged_) return false;
  util::Status updated = set.Update();
  if (updated.ok()) return true;
  util::Status status = StatementFailed("Table_Update(" + table + ")", {}, updated, report);
  // A silent failure keeps the engine's own words on the set.
  set.error_ = report == Report::kSilent ? Trim(updated.message()) : status.message();
  return false;
}

void MAdoDb::Table_CancelUpdate(MAdoRec& set) { set.CancelUpdate(); }

// --- Transactions ------------------------------------------------------------------

bool MAdoDb::BeginTrans() { return Begin().ok(); }
bool MAdoDb::CommitTrans() { return Commit().ok(); }
bool MAdoDb::RollbackTrans() { return Rollback().ok(); }

util::Status MAdoDb::Begin() {
  DropReadAhead();
  if (!IsOpen()) return util::Status::InvalidArgument("The database connection is not open.");
  // Nested transactions are refused and recorded in last_; the closed-connection answer above is
  // not recorded.
  if (inTrans_) return Fail(util::Status::InvalidArgument("A transaction is already open."));
  if (util::Status begun = backend_->Begin(); !begun.ok()) {
    util::Status status = TakeError(begun);
    AlwaysLog("MAdoDb::BeginTrans() " + status.message());
    return status;
  }
  inTrans_ = true;
  return util::Status::OK();
}

util::Status MAdoDb::Commit() {
  DropReadAhead();
  // inTrans_ is cleared before the backend call, so CloseConn does not roll back after a failed
  // commit.
  inTrans_ = false;
  if (!IsOpen()) return util::Status::InvalidArgument("The database connection is not open.");
  if (util::Status committed = backend_->Commit(); !committed.ok()) {
    util::Status status = TakeError(committed);
    AlwaysLog("MAdoDb::CommitTrans() " + status.message());
    return status;
  }
  return util::Status::OK();
}

util::Status MAdoDb::Rollback() {
  DropReadAhead();
  // As in Commit, the flag is cleared first, so a failed rollback is not attempted again by
  // CloseConn.
  inTrans_ = false;
  if (!IsOpen()) return util::Status::InvalidArgument("The database connection is not open.");
  if (util::Status rolledBack = backend_->Rollback(); !rolledBack.ok()) {
    util::Status status = TakeError(rolledBack);
    AlwaysLog("MAdoDb::RollbackTrans() " + status.message());
    return status;
  }
  return util::Status::OK();
}
