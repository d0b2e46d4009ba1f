// Reads whole result sets into the program's containers: a column of ids, a
// column of texts, pairs into maps. Bound to one connection (MAdoDb's
// m_arReader). Every Select* runs its statement on a set of its own and
// reports a failed statement like MAdoDb::OpenRec.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/AdoRec.h"

class MAdoDb;

class MAdoRecReader {
 public:
  MAdoRecReader() = default;
  explicit MAdoRecReader(MAdoDb* db) : db_(db) {}
  void AttachDatabase(MAdoDb* db) { db_ = db; }
  MAdoDb* GetDatabase() const { return db_; }

  // Calls `row` for every row of `sql`; `row` returns false to stop early.
  // False when the statement failed.
  bool ForEachRow(const std::string& sql, const std::function<bool(MAdoRec&)>& row, bool report = true);

  // First column as integers (appended; the array is emptied first when
  // `clear`).
  bool SelectRows(const std::string& sql, std::vector<unsigned>& out, bool clear = true);
  bool SelectRows(const std::string& sql, std::vector<int>& out, bool clear = true);
  // First column as texts.
  bool SelectRowsEx(const std::string& sql, std::vector<std::string>* out, bool clear = true);
  // First column as texts joined by `separator` into one text.
  bool SelectRowsEx(const std::string& sql, std::string& out, const std::string& separator = ",");

  // The same from a set that is already open, from its current row on.
  bool GetRows(MAdoRec& set, std::vector<unsigned>& out);
  bool GetRows(MAdoRec& set, std::vector<int>& out);
  bool GetRows(MAdoRec& set, std::vector<std::string>* out);
  bool GetRows(MAdoRec& set, std::string& out, const std::string& separator);
  // First column of the set joined by ",".
  bool GenInClause(MAdoRec& set, std::string& out) { return GetRows(set, out, ","); }

  // Hash size for a map about to receive `rows` rows: the rows plus a fifth
  // plus 12.
  static unsigned HashSizeFor(int rows) { return static_cast<unsigned>(rows + rows / 5 + 12); }

 private:
  MAdoDb* db_ = nullptr;
};
