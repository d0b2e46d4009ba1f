// A read set: the rows of one statement, walked forward from the first row,
// or a table-direct set that inserts rows into one table through a kept-open
// statement. Opened through MAdoDb (Query, OpenRec, Prep_Query, QueryOneRow,
// Table_OpenRec) or directly with Open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/Backend.h"

class MAdoDb;

class MAdoRec {
 public:
  MAdoRec();
  ~MAdoRec();
  MAdoRec(const MAdoRec&) = delete;
  MAdoRec& operator=(const MAdoRec&) = delete;
  MAdoRec(MAdoRec&&) noexcept;
  MAdoRec& operator=(MAdoRec&&) noexcept;

  // Runs `sql` on the connection and moves to the first row. The third
  // argument is kept for callers that pass it; both engines read the same way.
  bool Open(const std::string& sql, MAdoDb* db, bool isSqlCe = false);
  // A table-direct set on `table` (Table_OpenRec uses this).
  bool OpenTableDirect(const std::string& table, MAdoDb* db, bool keyset = false);
  void Close();
  bool IsOpen() const;
  // Open and positioned on a row.
  bool IsValid() const;
  bool IsEOF() const;
  bool GoFirst();
  bool GoNext();
  bool Fast_GoNext();
  // Moves to row `row` (0-based); false past the end.
  bool GoTo(int row);
  int GetCurRow() const { return row_; }
  int GetColCt();
  void ResetColCt() { colCt_ = -1; }
  // Number of rows of the set (reads it through once when the engine does
  // not know it in advance, then comes back to the current row).
  int GetRowCt();
  std::string GetColName(int col);
  // Column number of a name (without regard to case), -1 when unknown.
  int GetColIndex(const std::string& name);

  // Reads of the current row. A NULL or unreadable value gives the default.
  bool IsNull(int col);
  int Get_i(int col, int def = 0);
  int Get_i(const std::string& name, int def = 0);
  int64_t Get_i64(int col, int64_t def = 0);
  int64_t Get_i64(const std::string& name, int64_t def = 0);
  uint64_t Get_ul(int col);
  double Get_d(int col, double def = 0);
  double Get_d(const std::string& name, double def = 0);
  bool Get_b(int col);
  // The value as text; empty and false when NULL or unreadable.
  bool Get_s(std::string& out, int col);
  bool Get_s(std::string& out, const std::string& name);
  std::string Get_s(int col);
  // Like Get_i without checks of position or column, for tight loops.
  int Fast_i(int col);
  // Appends column `col` of this and every following row to `out`.
  void Fast_Collect(std::vector<int>& out, int col);
  // Any value as text; NULL becomes "" (or "NULL" when nullAsText).
  bool ConvertTo_s(int col, std::string& out, bool nullAsText = false);

  // Table-direct: values of the row being added (Table_AddNew starts one,
  // Table_Update stores it). After a successful update the set holds the
  // stored row: Get_i("FileID") reads the new identity.
  int FieldIndex(const std::string& name) const;
  void Set_i(int field, int64_t value);
  void Set_d(int field, double value);
  void Set_s(int field, const std::string& value);
  void Set_Null(int field);
  bool IsTableDirect() const { return inserter_ != nullptr; }

  // Error texts of the last failure on this set.
  std::string GetError() const { return error_; }
  void GetSqlErr(std::string& out) const { out = error_; }
  std::string GetComErr() const { return error_; }
  MAdoDb* GetDb() const { return db_; }

 protected:
  explicit MAdoRec(bool flag);
  bool flag_ = false;

 private:
  friend class MAdoDb;
  bool ReadFailed(const char* operation, const util::Status& failure);
  bool Attach(std::unique_ptr<lwdb::Cursor> cursor, MAdoDb* db);
  // Starts an open on `db`: forgets what was open; false (with the error
  // text) when the connection is not open.
  bool BeginOpen(MAdoDb* db);
  // Hands an engine failure to the database object and keeps its text.
  void KeepError(const util::Status& failure);
  bool AddNew();
  util::Status Update();
  void CancelUpdate();

  MAdoDb* db_ = nullptr;
  std::unique_ptr<lwdb::Cursor> cursor_;
  std::unique_ptr<lwdb::TableInserter> inserter_;
  std::string table_;
  uint64_t connGeneration_ = 0;        // the connection a table-direct set was opened on
  std::vector<lwdb::DbValue> values_;   // table-direct row (and the stored row)
  std::vector<char> isSet_;
  bool stored_ = false;                 // values_ hold a stored row to read
  bool oneRow_ = false;
  int row_ = -1;
  int rowCt_ = -1;
  bool eof_ = true;
  int colCt_ = -1;
  std::string error_;
};

// The same kind of set, with its own construction flag.
class MAdoRec2 : public MAdoRec {
 public:
  explicit MAdoRec2(bool flag = false) : MAdoRec(flag) {}
  bool GetFlag() const { return flag_; }
};
