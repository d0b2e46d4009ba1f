// Whole result sets into containers.
#include "db/AdoRecReader.h"

#include "db/AdoDb.h"

bool MAdoRecReader::ForEachRow(const std::string& sql, const std::function<bool(MAdoRec&)>& row, bool report) {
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

template <class T>
bool IntRows(MAdoDb* db, const std::string& sql, std::vector<T>& out, bool clear) {
  if (clear) out.clear();
  if (!db) return false;
  MAdoRec set;
  if (!db->OpenRec(sql, set, true)) return false;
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

bool MAdoRecReader::SelectRowsEx(const std::string& sql, std::vector<std::string>* out, bool clear) {
  if (!out) return false;
  if (clear) out->clear();
  if (!db_) return false;
  MAdoRec set;
  if (!db_->OpenRec(sql, set, true)) return false;
  return GetRows(set, out);
}

bool MAdoRecReader::SelectRowsEx(const std::string& sql, std::string& out, const std::string& separator) {
  out.clear();
  if (!db_) return false;
  MAdoRec set;
  if (!db_->OpenRec(sql, set, true)) return false;
  return GetRows(set, out, separator);
}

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
