// Whole result sets into containers.
#include "db/AdoRecReader.h"

#include <cctype>

#include "db/AdoDb.h"

// Opens its own set through OpenRec with the caller's report choice and hands each row to `row`,
// stopping when it returns false or GoNext fails. The result only checks the set's error text, so
// a stop asked for by `row` still gives true.
bool MAdoRecReader::ForEachRow(const std::string& sql, const std::function<bool(MAdoRec&)>& row, Report report) {
  if (!db_) return false;
  MAdoRec set;
  if (!db_->OpenRec(sql, set, report)) return false;
  while (!set.IsEOF()) {
    if (!row(set)) break;
    if (!set.GoNext()) break;
  }
  return set.GetError().empty();
}

namespace {

// Shared by both integer SelectRows. The array is emptied before the connection check, so with
// `clear` it ends up empty even when there is no connection or the statement fails. Each value is
// read as 64 bits and narrowed to T; a NULL or unreadable first column gives 0. Once the statement
// opens, the result is true whatever the rows hold.
template <class T>
bool IntRows(MAdoDb* db, const std::string& sql, std::vector<T>& out, bool clear) {
  if (clear) out.clear();
  if (!db) return false;
  MAdoRec set;
  if (!db->OpenRec(sql, set, Report::kShow)) return false;
  for (; !set.IsEOF(); set.GoNext()) out.push_back(static_cast<T>(set.Get_i64(0, 0)));
  return true;
}

}  // namespace

bool MAdoRecReader::SelectRows(const std::string& sql, std::vector<unsigned>& out, bool clear) {
  return IntRows(db_, sql, out, clear);
}

bool MAdoRecReader::SelectRows(const std::string& sql, std::vector<int>& out, bool clear) {
  return IntRows(db_, sql, out, clear);
}

// A null `out` gives false before anything is cleared or run.
bool MAdoRecReader::SelectRowsEx(const std::string& sql, std::vector<std::string>* out, bool clear) {
  if (!out) return false;
  if (clear) out->clear();
  if (!db_) return false;
  MAdoRec set;
  if (!db_->OpenRec(sql, set, Report::kShow)) return false;
  return GetRows(set, out);
}

// `out` is emptied even when there is no connection.
bool MAdoRecReader::SelectRowsEx(const std::string& sql, std::string& out, const std::string& separator) {
  out.clear();
  if (!db_) return false;
  MAdoRec set;
  if (!db_->OpenRec(sql, set, Report::kShow)) return false;
  return GetRows(set, out, separator);
}

// Reads from the set's current row without rewinding. The result is IsOpen, so a set already at
// its end gives true with nothing appended.
bool MAdoRecReader::GetRows(MAdoRec& set, std::vector<unsigned>& out) {
  for (; !set.IsEOF(); set.GoNext()) out.push_back(static_cast<unsigned>(set.Get_i64(0, 0)));
  return set.IsOpen();
}

bool MAdoRecReader::GetRows(MAdoRec& set, std::vector<int>& out) {
  for (; !set.IsEOF(); set.GoNext()) out.push_back(set.Get_i(0, 0));
  return set.IsOpen();
}

bool MAdoRecReader::GetRows(MAdoRec& set, std::vector<std::string>* out) {
  if (!out) return false;
  for (; !set.IsEOF(); set.GoNext()) out->push_back(set.Get_s(0));
  return set.IsOpen();
}

// The separator goes only between values: rows 3, 7, 9 give "3,7,9", and a NULL in the middle
// gives an empty item, "3,,9".
bool MAdoRecReader::GetRows(MAdoRec& set, std::string& out, const std::string& separator) {
  out.clear();
  bool first = true;
  for (; !set.IsEOF(); set.GoNext()) {
    if (!first) out += separator;
    first = false;
    out += set.Get_s(0);
  }
  return set.IsOpen();
}

namespace {

// Opens `sql` and, when asked, empties `map` and sizes it for the rows.
template <class Map>
bool OpenForMap(MAdoDb* db, const std::string& sql, MAdoRec& set, Map& map, bool clear, unsigned hashSize) {
  // The map is emptied only after the statement opens, so a failed statement leaves the old
  // contents. For 100 rows the map gets 100+20+12 = 132 buckets. GetRowCt may read through the set
  // once to count.
  if (!db || !db->OpenRec(sql, set, Report::kShow)) return false;
  if (clear) {
    map.RemoveAll();
    map.InitHashTable(hashSize ? hashSize : MAdoRecReader::HashSizeFor(set.GetRowCt()));
  }
  return true;
}

// Each byte goes to tolower as unsigned char, so bytes above 127 never reach it as negative
// values.
std::string Key(MAdoRec& set, int col, bool lower) {
  std::string k = set.Get_s(col);
  if (lower)
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

}  // namespace

bool MAdoRecReader::SelectRows(const std::string& sql, CMapIntToInt& map, bool clear) {
  MAdoRec set;
  return OpenForMap(db_, sql, set, map, clear, 0) && GetRows(set, map);
}

bool MAdoRecReader::SelectRows(const std::string& sql, CMapIntToStr& map, bool clear) {
  MAdoRec set;
  return OpenForMap(db_, sql, set, map, clear, 0) && GetRows(set, map);
}

// The key is the integer in column 1 and the text is column 0.
bool MAdoRecReader::SelectRowsEx2(const std::string& sql, CMapIntToStr& map, bool clear) {
  MAdoRec set;
  if (!OpenForMap(db_, sql, set, map, clear, 0)) return false;
  for (; !set.IsEOF(); set.GoNext()) map.SetAt(set.Get_i(1, 0), set.Get_s(0));
  return true;
}

// The map is always emptied. With one column `last` is 0, so the key is column 0 and the value is
// 1. With two columns the key is column 1 and the value is column 0.
bool MAdoRecReader::SelectRows2(const std::string& sql, CMapStrToInt& map, unsigned hashSize, bool lowerKeys) {
  MAdoRec set;
  if (!OpenForMap(db_, sql, set, map, true, hashSize)) return false;
  const int last = set.GetColCt() - 1;
  for (; !set.IsEOF(); set.GoNext()) map.SetAt(Key(set, last, lowerKeys), last > 0 ? set.Get_i(0, 0) : 1);
  return true;
}

// With three columns the key is column 2 and the values are columns 0 and 1. With two columns the
// second value is 0.
bool MAdoRecReader::SelectRows2(const std::string& sql, CMapStrToIntInt& map, unsigned hashSize, bool lowerKeys) {
  MAdoRec set;
  if (!OpenForMap(db_, sql, set, map, true, hashSize)) return false;
  const int last = set.GetColCt() - 1;
  for (; !set.IsEOF(); set.GoNext())
    map.SetAt(Key(set, last, lowerKeys), set.Get_i(0, 0), last > 1 ? set.Get_i(1, 0) : 0);
  return true;
}

bool MAdoRecReader::GetRows(MAdoRec& set, CMapIntToInt& map) {
  for (; !set.IsEOF(); set.GoNext()) map.SetAt(set.Get_i(0, 0), set.Get_i(1, 0));
  return set.IsOpen();
}

bool MAdoRecReader::GetRows(MAdoRec& set, CMapIntToStr& map) {
  for (; !set.IsEOF(); set.GoNext()) map.SetAt(set.Get_i(0, 0), set.Get_s(1));
  return set.IsOpen();
}
