// Read sets and table-direct sets.
#include "db/AdoRec.h"

#include <strings.h>

#include <climits>

#include "db/AdoDb.h"
#include "util/Format.h"

// Gives one object two uses: a read set that walks a forward-only cursor, or a table-direct set
// that inserts rows through an inserter. BeginOpen closes whatever the set held and checks the
// connection; Open and Attach then take a cursor and read its first row at once. GoNext and GoTo
// keep row_, eof_ and rowCt_ in step with the cursor, rewinding when asked to go back. For
// inserts, AddNew clears the row, Set_* fill values_ and mark isSet_, and Update writes them; the
// stored row can then be read back through the same getters. Failures land in error_, through the
// connection's TakeError for engine failures.
MAdoRec::MAdoRec() = default;
MAdoRec::MAdoRec(bool flag) : flag_(flag) {}
MAdoRec::~MAdoRec() = default;
MAdoRec::MAdoRec(MAdoRec&&) noexcept = default;
MAdoRec& MAdoRec::operator=(MAdoRec&&) noexcept = default;

// db_ is kept even on failure, so later errors can go through the connection.
bool MAdoRec::BeginOpen(MAdoDb* db) {
  Close();
  db_ = db;
  if (db && db->backend_ && db->backend_->IsOpen()) return true;
  error_ = "The database connection is not open.";
  return false;
}

// Needs db_ set, which BeginOpen and Attach do before any call here.
void MAdoRec::KeepError(const util::Status& failure) {
  error_ = db_->TakeError(failure).message();
}

// Runs the statement with no parameters; the third argument is not used.
bool MAdoRec::Open(const std::string& sql, MAdoDb* db, bool /*isSqlCe*/) {
  if (!BeginOpen(db)) return false;
  auto cursor = db->backend_->Query(sql, {});
  if (!cursor.ok()) {
    KeepError(cursor.status());
    return false;
  }
  return Attach(std::move(*cursor), db);
}

// Reading the first row here makes row_ and eof_ known at once: a cursor with rows leaves row 0
// current, and an empty one gets rowCt_ 0. A failing first read drops the cursor, so the set is
// closed.
bool MAdoRec::Attach(std::unique_ptr<lwdb::Cursor> cursor, MAdoDb* db) {
  Close();
  db_ = db;
  cursor_ = std::move(cursor);
  util::StatusOr<bool> first = cursor_->Next();
  if (!first.ok()) {
    eof_ = true;
    KeepError(first.status());
    cursor_.reset();
    return false;
  }
  eof_ = !*first;
  row_ = eof_ ? -1 : 0;
  if (eof_) rowCt_ = 0;
  return true;
}

// One value slot and one set-flag per inserter column, all unset. The connection's open count is
// kept so a set from an earlier connection can be told apart; the keyset flag is not used.
bool MAdoRec::OpenTableDirect(const std::string& table, MAdoDb* db, bool /*keyset*/) {
  if (!BeginOpen(db)) return false;
  auto inserter = db->backend_->OpenInserter(table);
  if (!inserter.ok()) {
    KeepError(inserter.status());
    return false;
  }
  inserter_ = std::move(*inserter);
  table_ = table;
  connGeneration_ = db->connGeneration_;
  values_.assign(inserter_->Columns().size(), lwdb::DbValue());
  isSet_.assign(values_.size(), 0);
  stored_ = false;
  return true;
}

// Counts go to -1, meaning not yet known, so GetColCt and GetRowCt ask again.
void MAdoRec::Close() {
  cursor_.reset();
  inserter_.reset();
  values_.clear();
  isSet_.clear();
  table_.clear();
  stored_ = false;
  oneRow_ = false;
  row_ = -1;
  rowCt_ = -1;
  eof_ = true;
  colCt_ = -1;
}

bool MAdoRec::IsOpen() const { return cursor_ != nullptr || inserter_ != nullptr; }
// A table-direct set is valid only after Update has stored its row.
bool MAdoRec::IsValid() const { return (cursor_ && !eof_) || stored_; }
bool MAdoRec::IsEOF() const { return inserter_ ? !stored_ : (!cursor_ || eof_); }

// Reaching the end normally fixes the row count: rows 0 to 4 read and no sixth gives rowCt_ 5. A
// failed read leaves the count unknown.
bool MAdoRec::GoNext() {
  if (!cursor_ || eof_) return false;
  util::StatusOr<bool> next = cursor_->Next();
  if (next.ok() && *next) {
    ++row_;
    return true;
  }
  eof_ = true;
  if (!next.ok()) return ReadFailed("GoNext", next.status());
  rowCt_ = row_ + 1;
  return false;
}

bool MAdoRec::Fast_GoNext() { return GoNext(); }

bool MAdoRec::GoFirst() { return GoTo(0); }

// The cursor only moves forward, so going back or leaving the end rewinds to before the first row
// and reads forward: at row 5, GoTo(2) rewinds and reads three rows.
bool MAdoRec::GoTo(int row) {
  if (!cursor_ || row < 0) return false;
  if (row == row_ && !eof_) return true;
  if (eof_ || row < row_) {
    if (util::Status rewound = cursor_->Rewind(); !rewound.ok()) return ReadFailed("GoTo", rewound);
    row_ = -1;
    eof_ = false;
  }
  while (row_ < row) {
    util::StatusOr<bool> next = cursor_->Next();
    if (!next.ok() || !*next) {
      eof_ = true;
      if (!next.ok()) return ReadFailed("GoTo", next.status());
      rowCt_ = row_ + 1;
      return false;
    }
    ++row_;
  }
  return true;
}

int MAdoRec::GetColCt() {
  if (colCt_ < 0) {
    if (cursor_) colCt_ = cursor_->ColumnCount();
    else if (inserter_) colCt_ = static_cast<int>(inserter_->Columns().size());
    else colCt_ = 0;
  }
  return colCt_;
}

// Tries the kept count, then the cursor's own count, and only then counts by rewinding and reading
// every row; -1 when the rewind fails.
int MAdoRec::GetRowCt() {
  if (!cursor_) return stored_ ? 1 : 0;
  if (rowCt_ >= 0) return rowCt_;
  int64_t known = cursor_->KnownRowCount();
  if (known >= 0) return rowCt_ = static_cast<int>(known);
  // Count by reading through, then come back to where the caller was.
  int at = row_;
  bool wasEof = eof_;
  if (!cursor_->Rewind().ok()) return -1;
  int n = 0;
  for (;;) {
    util::StatusOr<bool> next = cursor_->Next();
    if (!next.ok() || !*next) break;
    ++n;
  }
  rowCt_ = n;
  row_ = -1;
  eof_ = false;
  // A set that was at its end or before its first row is left at its end with row_ as it was;
  // otherwise GoTo reads forward again to the same row.
  if (wasEof || at < 0) {
    eof_ = true;
    row_ = at;
  } else {
    GoTo(at);
  }
  return rowCt_;
}

std::string MAdoRec::GetColName(int col) {
  if (cursor_ && col >= 0 && col < cursor_->ColumnCount()) return cursor_->ColumnName(col);
  if (inserter_ && col >= 0 && col < static_cast<int>(inserter_->Columns().size())) return inserter_->Columns()[col];
  return {};
}

// First case-insensitive match, or -1; the by-name getters then return their default.
int MAdoRec::GetColIndex(const std::string& name) {
  int n = GetColCt();
  for (int c = 0; c < n; ++c)
    if (strcasecmp(GetColName(c).c_str(), name.c_str()) == 0) return c;
  return -1;
}

// Looks only at the inserter's columns, so a read set always gives -1.
int MAdoRec::FieldIndex(const std::string& name) const {
  if (!inserter_) return -1;
  const auto& cols = inserter_->Columns();
  for (size_t c = 0; c < cols.size(); ++c)
    if (strcasecmp(cols[c].c_str(), name.c_str()) == 0) return static_cast<int>(c);
  return -1;
}

// Always returns false so callers can return it directly; logs only when a row had been current.
bool MAdoRec::ReadFailed(const char* operation, const util::Status& failure) {
  error_ = failure.message();
  if (db_ && row_ >= 0) db_->AlwaysLog(StrFormat("<_com_error> in MAdoRec::%s %s", operation, error_.c_str()));
  return false;
}

// --- Reads -----------------------------------------------------------------

namespace {

// The stored row of a table-direct set, read like a cursor row.
bool StoredInt(const lwdb::DbValue& v, int64_t* out) {
  // Text counts only when the whole text is a base-10 integer: "42" gives 42, "42x" fails. Doubles
  // are cut toward zero, 3.9 giving 3.
  switch (v.kind) {
    case lwdb::DbValue::kInt: *out = v.i; return true;
    case lwdb::DbValue::kDouble: *out = static_cast<int64_t>(v.d); return true;
    case lwdb::DbValue::kText: {
      char* end = nullptr;
      long long x = std::strtoll(v.s.c_str(), &end, 10);
      if (end == v.s.c_str() || *end) return false;
      *out = x;
      return true;
    }
    default: return false;
  }
}

}  // namespace

bool MAdoRec::IsNull(int col) {
  // On the stored row an out-of-range column reads as null; with no current row every column does.
  if (stored_) return col < 0 || col >= static_cast<int>(values_.size()) || values_[col].kind == lwdb::DbValue::kNull;
  if (!cursor_ || eof_ || col < 0 || col >= GetColCt()) return true;
  return cursor_->IsNull(col);
}

int64_t MAdoRec::Get_i64(int col, int64_t def) {
  int64_t v = def;
  if (stored_) {
    if (col >= 0 && col < static_cast<int>(values_.size()) && StoredInt(values_[col], &v)) return v;
    return def;
  }
  // Out-of-range columns are logged through ReadFailed, unlike reads past the end.
  if (!cursor_ || eof_) return def;  // past the end: not reported
  if (col < 0 || col >= GetColCt()) {
    ReadFailed("Get_i", util::Status::InvalidArgument(StrFormat("Column %d is out of range.", col)));
    return def;
  }
  return cursor_->GetInt(col, &v) ? v : def;
}

int MAdoRec::Get_i(int col, int def) {
  int64_t v = Get_i64(col, def);
  // A value outside int range gives the default rather than a cut value: 3000000000 returns def.
  return (v < INT_MIN || v > INT_MAX) ? def : static_cast<int>(v);
}
int MAdoRec::Get_i(const std::string& name, int def) { return Get_i(GetColIndex(name), def); }
int64_t MAdoRec::Get_i64(const std::string& name, int64_t def) { return Get_i64(GetColIndex(name), def); }
// Negative values wrap to large unsigned ones.
uint64_t MAdoRec::Get_ul(int col) { return static_cast<uint64_t>(Get_i64(col, 0)); }
int MAdoRec::Fast_i(int col) { return Get_i(col, 0); }
bool MAdoRec::Get_b(int col) { return Get_i64(col, 0) != 0; }

double MAdoRec::Get_d(int col, double def) {
  double v = def;
  if (stored_) {
    if (col < 0 || col >= static_cast<int>(values_.size())) return def;
    const auto& x = values_[col];
    // Integers and integer texts on the stored row are converted to double.
    if (x.kind == lwdb::DbValue::kDouble) return x.d;
    int64_t i;
    return StoredInt(x, &i) ? static_cast<double>(i) : def;
  }
  if (!cursor_ || eof_ || col < 0 || col >= GetColCt()) return def;
  return cursor_->GetDouble(col, &v) ? v : def;
}
double MAdoRec::Get_d(const std::string& name, double def) { return Get_d(GetColIndex(name), def); }

bool MAdoRec::Get_s(std::string& out, int col) {
  out.clear();
  if (stored_) {
    if (col < 0 || col >= static_cast<int>(values_.size())) return false;
    const auto& x = values_[col];
    switch (x.kind) {
      case lwdb::DbValue::kText: out = x.s; return true;
      case lwdb::DbValue::kInt: out = std::to_string(x.i); return true;
      // "%.15g" keeps up to 15 significant digits: 0.1 gives "0.1".
      case lwdb::DbValue::kDouble: out = StrFormat("%.15g", x.d); return true;
      default: return false;
    }
  }
  if (!cursor_ || eof_) return false;
  if (col < 0 || col >= GetColCt())
    return ReadFailed("Get_s", util::Status::InvalidArgument(StrFormat("Column %d is out of range.", col)));
  return cursor_->GetText(col, &out);
}
bool MAdoRec::Get_s(std::string& out, const std::string& name) { return Get_s(out, GetColIndex(name)); }
std::string MAdoRec::Get_s(int col) {
  std::string s;
  Get_s(s, col);
  return s;
}

// A null column gives "NULL" or an empty text, and the result says whether there is a current row.
bool MAdoRec::ConvertTo_s(int col, std::string& out, bool nullAsText) {
  if (IsNull(col)) {
    out = nullAsText ? "NULL" : "";
    return IsValid();
  }
  return Get_s(out, col);
}

// Appends from the current row to the end and leaves the set at its end; out-of-range values
// become 0.
void MAdoRec::Fast_Collect(std::vector<int>& out, int col) {
  while (IsValid() && cursor_) {
    out.push_back(Get_i(col, 0));
    if (!GoNext()) break;
  }
}

// --- Table-direct rows -----------------------------------------------------

bool MAdoRec::AddNew() {
  // Every field goes back to null and unset, and the row counts as not stored.
  if (!inserter_) return false;
  for (auto& v : values_) v = lwdb::DbValue();
  std::fill(isSet_.begin(), isSet_.end(), 0);
  stored_ = false;
  return true;
}

// Out-of-range field numbers are ignored; any change makes the row unstored again.
void MAdoRec::Set_i(int field, int64_t value) {
  if (field < 0 || field >= static_cast<int>(values_.size())) return;
  values_[field].kind = lwdb::DbValue::kInt;
  values_[field].i = value;
  isSet_[field] = 1;
  stored_ = false;
}

void MAdoRec::Set_d(int field, double value) {
  if (field < 0 || field >= static_cast<int>(values_.size())) return;
  values_[field].kind = lwdb::DbValue::kDouble;
  values_[field].d = value;
  isSet_[field] = 1;
  stored_ = false;
}

void MAdoRec::Set_s(int field, const std::string& value) {
  if (field < 0 || field >= static_cast<int>(values_.size())) return;
  values_[field].kind = lwdb::DbValue::kText;
  values_[field].s = value;
  isSet_[field] = 1;
  stored_ = false;
}

void MAdoRec::Set_Null(int field) {
  if (field < 0 || field >= static_cast<int>(values_.size())) return;
  // Flagged as set, unlike an untouched field, so the inserter is told the null was given.
  values_[field] = lwdb::DbValue();
  isSet_[field] = 1;
  stored_ = false;
}

// On failure the row stays as it was and unstored. On success, an identity column the caller did
// not set gets the returned identity, so reading the stored row shows it.
util::Status MAdoRec::Update() {
  if (!inserter_) return lwdb::EngineError("The set is not open on a table.", lwdb::EngineFailure());
  util::StatusOr<int64_t> identity = inserter_->Insert(values_, isSet_);
  if (!identity.ok()) return identity.status();
  int idc = inserter_->IdentityColumn();
  if (idc >= 0 && !isSet_[idc]) values_[idc] = lwdb::DbValue::Int(*identity);
  stored_ = true;
  return util::Status::OK();
}

// Clears the row the way AddNew does, without reporting whether the set is table-direct.
void MAdoRec::CancelUpdate() {
  if (!inserter_) return;
  for (auto& v : values_) v = lwdb::DbValue();
  std::fill(isSet_.begin(), isSet_.end(), 0);
  stored_ = false;
}
