// Reads whole result sets into the program's containers: a column of ids, a
// column of texts, pairs into maps. Bound to one connection (MAdoDb's
// m_arReader). Every Select* runs its statement on a set of its own and
// reports a failed statement like MAdoDb::OpenRec.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/AdoRec.h"
#include "db/Report.h"
#include "util/Maps.h"

class MAdoDb;

class MAdoRecReader {
 public:
  MAdoRecReader() = default;
  explicit MAdoRecReader(MAdoDb* db) : db_(db) {}
  void AttachDatabase(MAdoDb* db) { db_ = db; }
  MAdoDb* GetDatabase() const { return db_; }

  // Calls `row` for every row of `sql`; `row` returns false to stop early.
  // False when the statement failed.
  bool ForEachRow(const std::string& sql, const std::function<bool(MAdoRec&)>& row, Report report = Report::kShow);

  // First column as integers (appended; the array is emptied first when
  // `clear`).
  bool SelectRows(const std::string& sql, std::vector<unsigned>& out, bool clear = true);
  bool SelectRows(const std::string& sql, std::vector<int>& out, bool clear = true);
  // Maps from the first two columns, both integers (key, value), or id and
  // text (SelectRows: id first; SelectRowsEx2: text first). With `clear` the
  // map is emptied and sized for the rows read (HashSizeFor).
  bool SelectRows(const std::string& sql, CMapIntToInt& map, bool clear = true);
  bool SelectRows(const std::string& sql, CMapIntToStr& map, bool clear = true);
  bool SelectRowsEx2(const std::string& sql, CMapIntToStr& map, bool clear = true);
  // Text-keyed maps: the last column is the key, the columns before it the
  // value ("SELECT WordID,WordText ..." gives WordText -> WordID; a single
  // column gives text -> 1; "SELECT UseCt,WordID,WordText ..." gives
  // WordText -> (UseCt, WordID)). The map is emptied and given `hashSize`
  // buckets (0: sized for the rows); keys are lower-cased when asked.
  bool SelectRows2(const std::string& sql, CMapStrToInt& map, unsigned hashSize = 0, bool lowerKeys = false);
  bool SelectRows2(const std::string& sql, CMapStrToIntInt& map, unsigned hashSize = 0, bool lowerKeys = false);
  // First column as texts.
  bool SelectRowsEx(const std::string& sql, std::vector<std::string>* out, bool clear = true);
  // First column as texts joined by `separator` into one text.
  bool SelectRowsEx(const std::string& sql, std::string& out, const std::string& separator = ",");

  // The same from a set that is already open, from its current row on.
  bool GetRows(MAdoRec& set, std::vector<unsigned>& out);
  bool GetRows(MAdoRec& set, std::vector<int>& out);
  bool GetRows(MAdoRec& set, std::vector<std::string>* out);
  bool GetRows(MAdoRec& set, std::string& out, const std::string& separator);
  bool GetRows(MAdoRec& set, CMapIntToInt& map);
  bool GetRows(MAdoRec& set, CMapIntToStr& map);
  // First column of the set joined by ",".
  bool GenInClause(MAdoRec& set, std::string& out) { return GetRows(set, out, ","); }

  // Hash size for a map about to receive `rows` rows: the rows plus a fifth
  // plus 12.
  static unsigned HashSizeFor(int rows) { return static_cast<unsigned>(rows + rows / 5 + 12); }

 private:
  MAdoDb* db_ = nullptr;
};
