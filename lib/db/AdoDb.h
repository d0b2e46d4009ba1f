// The connection to the index database. Every read and write of the index
// goes through here: statements with or without positional "?" parameters,
// read sets, one-value queries, table-direct inserts through kept-open
// statements, transactions, the SQL log, error texts and the error report
// box, and the lost-connection handling. Underneath is one of two engines:
// SQLite (the embedded default, type 2, IsSqlCe) or PostgreSQL (the server,
// type 1, IsMssql). One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/AdoRec.h"
#include "db/AdoRecReader.h"
#include "db/Backend.h"
#include "db/Report.h"
#include "db/SqlHelper.h"
#include "util/Status.h"

class CLogMgr;
namespace platform {
class MessageLoop;
}

// Database system of the connection.
enum eDbmsType : int {
  eDbmsUnknown = -1,
  eDbmsJet = 0,
  eDbmsMssql = 1,   // here: PostgreSQL
  eDbmsSqlCe = 2,   // here: SQLite
  eDbmsOracle = 3,
};

// Where a statement came from, for the SQL log.
enum eDbmsSrc : int {
  eDbmsSrc_Exec_NoRowCt = 0,
  eDbmsSrc_Exec = 1,
  eDbmsSrc_OpenRec = 2,
  eDbmsSrc_Prep_Query = 3,
};

// Posted to the registered window when the connection is lost.
constexpr uint32_t kMsgDbConnectionLost = 3065;  // WM_USER + 2041

class MAdoDb : public CSqlHelper {
 public:
  MAdoDb();
  ~MAdoDb();
  MAdoDb(const MAdoDb&) = delete;
  MAdoDb& operator=(const MAdoDb&) = delete;

  // --- Connection ---------------------------------------------------------
  // Opens the connection a connection string names; ok when already open.
  [[nodiscard]] util::Status Connect(const std::string& conString);
  bool OpenConn(const std::string& conString);
  bool CloseConn();
  // Closes and opens again with the stored connection string.
  bool CloseReOpenConn();
  void Close();
  bool IsOpen() const;
  // Open for reading only: the index cannot be written here.
  bool IsReadOnly() const;

  eDbmsType GetDbms() const { return type_; }
  bool IsSqlCe() const { return type_ == eDbmsSqlCe; }
  // Whether a connection string names the embedded engine.
  static bool IsSqlCe(const std::string& conString);
  bool IsMssql() const { return type_ == eDbmsMssql; }
  // How the engine spells what the engines spell differently: the open
  // backend's dialect, or that of the engine the connection names.
  const lwdb::SqlDialect& Dialect() const {
    if (backend_) return backend_->Dialect();
    return IsMssql() ? lwdb::PgDialect() : lwdb::SqliteDialect();
  }
  // "SQLite", "PostgreSQL", "Jet", "Oracle", "Unknown" (-1), "Error".
  static std::string GetDbmsType(int type);
  // Engine name and version name ("SQLite 3.40"); with the flag the full
  // version follows in parentheses ("SQLite 3.40(3.40.1)").
  std::string GetDbmsDesc(bool withVersion = false);
  // The connection string in use, passwords masked.
  void GetConString(std::string& out) const;
  // The data source: database file or server/database.
  std::string GetDbConnected() const;
  // The engine's current-date expression, for statements: the local time,
  // the time base of every date the index stores (the server session runs
  // in this process's time zone).
  void GetDbms_DateFunction(std::string& out) const { out = Dialect().LocalNow(); }
  const char* GetDbms_NotOperator() const { return "!="; }
  bool IsHekatonEnabled() const { return false; }

  // Size of the database in kilobytes.
  bool GetDbSize_d(double& out);
  // The size as text (" 1.50 MB").
  bool GetDbSize(std::string& out);
  // The word-count partition tables that exist ("ftsWordCount_0",
  // "ftsWordCount_a", ...), in name order.
  bool GetFtsWordCount_TableNames(std::vector<std::string>& out);
  // The partition character of a word.
  static void Part_LookupTable(const std::string& word, char& out);

  void SetLogMgr(CLogMgr* log) { log_ = log; }
  CLogMgr* GetLogMgr() const { return log_; }
  // To the always-on log, when there is one.
  void AlwaysLog(const std::string& text);
  // Asks whether to copy the diagnostics of a failure; on Yes puts them on
  // the clipboard (or prints them when there is no clipboard tool).
  void ReportErr(const std::string& sql, const std::string& message);
  // The engine's error text of the last failure, in the program's words
  // (unique-index violations become the unique-entry text).
  void GetSqlErr(std::string& out, bool leadingBreak = false) const;
  // The failure of the last call that failed, for callers of the bool
  // wrappers (and of readers built on them) that want its text; the
  // status-returning calls hand it back themselves.
  const util::Status& LastStatus() const { return last_; }
  // The diagnostics block of ReportErr.
  std::string BuildDiagnostics(const std::string& sql, const std::string& message);

  void SetCur_User(const std::string& name) { curUser_ = name; }
  std::string GetCur_UserName() const { return curUser_; }

  // The loop (window) told with kMsgDbConnectionLost when the connection is
  // lost; may be null.
  void SetNotifyWindow(platform::MessageLoop* loop) { notify_ = loop; }
  bool IsConnectionLost() const { return lost_; }
  // The first failure that ends writing work (full disk, failing storage,
  // lost connection, damaged database), in the engine's words; "" while
  // there was none. Work that writes checks it and stops.
  bool HasFatalError() const { return !fatalErr_.empty(); }
  const std::string& GetFatalError() const { return fatalErr_; }
  // A damaged database takes no more writes on this connection: every
  // statement but a read fails at once.
  bool IsDamaged() const { return damaged_; }

  // --- Statements ---------------------------------------------------------
  // Runs a statement with the parameters set by Prep_Set*; the rows it
  // affected go to `rows` when given. `report` says what a failure does
  // besides being returned.
  [[nodiscard]] util::Status Execute(const std::string& sql, Report report = Report::kShow,
                                     int64_t* rows = nullptr);
  // Rows affected; 0 when closed or failed.
  int Exec(const std::string& sql, Report report = Report::kShow);
  bool Exec_NoRowCt(const std::string& sql, Report report = Report::kShow);
  bool Exec_NoRowCt_MaxSpeed(const std::string& sql, Report report = Report::kShow);
  int Exec_Slow(std::string sql, Report report = Report::kShow) { return Exec(sql, report); }
  bool Exec_NoRowCt_Slow(std::string sql, Report report = Report::kShow) { return Exec_NoRowCt(sql, report); }

  // Positional parameters for the next statement, in "?" order.
  void Prep_Set(int64_t value);
  // A text parameter; `length` is the declared size.
  void Prep_Set_s(int length, const std::string& text);
  void Prep_Set_Null();
  void Prep_Reset();
  void Prep_Reset2() { Prep_Reset(); }
  int Prep_Count() const { return static_cast<int>(params_.size()); }
  // Puts the parameter values into the text: each "?" outside quotes in
  // turn; texts quoted with quotes doubled. The log form is "RawSQL=" raw
  // "\r\nParams=\r\n" values.
  void Reformat_Exec(std::string& sql, bool forLog = false) const;
  void Reformat_Exec2(std::string& sql, bool forLog = false) const { Reformat_Exec(sql, forLog); }

  // Opens `set` on a statement with the parameters set by Prep_Set*.
  [[nodiscard]] util::Status Open(const std::string& sql, MAdoRec& set, Report report = Report::kShow);
  bool Query(const std::string& sql, MAdoRec& set, Report report = Report::kShow) { return OpenRec(sql, set, report); }
  bool OpenRec(const std::string& sql, MAdoRec& set, Report report = Report::kShow);
  // Opens each set of `sets` on the statement of `sqls` at the same place
  // (statements without parameters) in one exchange with the engine: one
  // round trip to a server. Every set stays closed when a statement fails.
  // What the sets held before is let go, and `meanwhile` (may be empty)
  // runs, once, while a server works on the statements (Backend::
  // QueryTogether).
  [[nodiscard]] util::Status OpenTogether(const std::vector<std::string>& sqls, const std::vector<MAdoRec*>& sets,
                                          Report report = Report::kShow, const std::function<void()>& meanwhile = {});
  // Reads the rows of `sqls` (statements without parameters, a start-up's
  // reads) from a server in one exchange and keeps them: the next open of
  // exactly one of those statements takes its kept rows instead of asking
  // the server again (a statement listed twice is served twice). Any write,
  // transaction, reconnect or statement that is not a SELECT drops what is
  // kept, and so does DropReadAhead once the start-up is over, so nothing
  // read ahead outlives the moment it stands for. The embedded engine has
  // no round trip to save and reads nothing ahead; a failed read keeps
  // nothing, and each statement then runs on its own.
  void ReadAhead(const std::vector<std::string>& sqls);
  void DropReadAhead() { readAhead_.clear(); }
  // Runs with the parameters set by Prep_Set*.
  bool Prep_Query(const std::string& sql, MAdoRec& set, Report report = Report::kShow);
  bool QueryOneRow(const std::string& sql, MAdoRec& set, Report report = Report::kShow, bool oneRow = true);
  // Column 0 of the first row; false and 0 (or "") when there is no row or
  // the statement failed. They use the parameters set by Prep_Set*.
  bool QueryOneInt(const std::string& sql, int& out, Report report = Report::kShow);
  bool QueryOneInt64(const std::string& sql, int64_t& out, Report report = Report::kShow);
  bool QueryOneDouble(const std::string& sql, double& out, Report report = Report::kShow);
  bool QueryOneString(const std::string& sql, std::string& out, Report report = Report::kShow);
  // The identity given by the last insert of this connection.
  bool QueryIdentity(int& out, Report report = Report::kShow);
  bool QueryIdentity64(int64_t& out, Report report = Report::kShow);
  // Rows of a table; 0 on failure.
  int QueryRowCt(const std::string& table);
  std::string QueryRowCt_s(const std::string& table);
  bool QueryServerDate(std::string& out, Report report = Report::kShow);
  // A failed open of `set` for `sql`: reported as `report` says, then the
  // lost-connection check of the server engine.
  void OpenRec_Failure(const std::string& sql, MAdoRec& set, Report report);
  void CloseRec();
  MAdoRec& GetRec() { return rec_; }

  // --- Table-direct inserts -----------------------------------------------
  // Opens a kept-open INSERT on `table` in `set`. Then per row:
  // Table_AddNew, set->Set_i/Set_s on its fields, Table_Update. A set kept
  // open while the connection was opened again is opened anew on the new
  // connection by Table_AddNew (same table, same field numbers).
  bool Table_OpenRec(const std::string& table, MAdoRec& set, Report report = Report::kShow, bool keyset = false);
  bool Table_AddNew(const std::string& table, MAdoRec& set);
  bool Table_Update(const std::string& table, MAdoRec& set, Report report = Report::kShow);
  void Table_CancelUpdate(MAdoRec& set);

  // --- Transactions -------------------------------------------------------
  [[nodiscard]] util::Status Begin();
  [[nodiscard]] util::Status Commit();
  [[nodiscard]] util::Status Rollback();
  bool BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();
  bool IsInTrans() const { return inTrans_; }
  bool BeginTrans_Auto() { return inTrans_ ? false : BeginTrans(); }
  bool CommitTrans_Auto() { return inTrans_ ? CommitTrans() : false; }
  bool RollbackTrans_Auto() { return inTrans_ ? RollbackTrans() : false; }

  // Reads whole result sets into containers.
  MAdoRecReader m_arReader;

  // The engine underneath (null while closed).
  lwdb::Backend* GetBackend() const { return backend_.get(); }

 private:
  friend class MAdoRec;
  util::Status RunStatement(eDbmsSrc src, const std::string& sql, Report report, int64_t* rows);
  void LogStatement(eDbmsSrc src, const std::string& sql) const;
  // `failure` is the engine's, as a backend call returned it.
  util::Status StatementFailed(const std::string& sql, const std::vector<lwdb::DbValue>& params,
                               const util::Status& failure, Report report);
  util::Status OpenSet(eDbmsSrc src, const std::string& sql, MAdoRec& set, Report report, bool oneRow);
  // The rows kept for `sql` by ReadAhead (taken out), or null; a statement
  // with parameters was never read ahead.
  std::unique_ptr<lwdb::Cursor> TakeReadAhead(const std::string& sql, bool withParams);
  util::Status TakeError(const util::Status& failure);
  // Keeps `status` as the last failure and returns it.
  util::Status Fail(util::Status status);
  // Notes a fatal failure (first one wins) and a damaged database.
  void NoteFatal(const util::Status& failure);
  std::string ErrorText(const util::Status& failure, bool leadingBreak) const;
  std::string WithParams(const std::string& sql, const std::vector<lwdb::DbValue>& params) const;
  void CheckLostConnection();
  void HandleLostConnection();

  std::unique_ptr<lwdb::Backend> backend_;
  eDbmsType type_ = eDbmsUnknown;
  std::string conString_;
  // Counts the opens of the connection: a table-direct set opened under an
  // earlier count belongs to a connection that is gone.
  uint64_t connGeneration_ = 0;
  std::string versionName_;
  std::string versionFull_;
  std::vector<lwdb::DbValue> params_;
  MAdoRec rec_;
  MAdoRec rec2_;
  CLogMgr* log_ = nullptr;
  platform::MessageLoop* notify_ = nullptr;
  util::Status lastEngineErr_;  // the engine's failure behind last_, for GetSqlErr
  util::Status last_;
  std::string fatalErr_;
  bool damaged_ = false;
  std::string curUser_;
  bool inTrans_ = false;
  bool lost_ = false;
  std::multimap<std::string, std::unique_ptr<lwdb::Cursor>> readAhead_;
};
