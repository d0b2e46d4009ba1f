// Pieces both database engines share, and the engines' failures.
#include "db/BackendCommon.h"

#include <cerrno>
#include <cstdlib>

namespace lwdb {

// Tries the whole text as a decimal integer first. Trailing characters or overflow fall back to
// the double parse, truncated toward zero: "12.9" gives 12, "-3.5" gives -3, "1e3" gives 1000.
// Leading blanks pass; trailing blanks fail both parses.
bool ParseIntText(const char* s, int64_t* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);  // leading blanks are skipped
  if (end != s && *end == '\0' && errno == 0) {
    *out = v;
    return true;
  }
  double d = 0;
  if (!ParseDoubleText(s, &d)) return false;
  *out = static_cast<int64_t>(d);
  return true;
}

// The whole text must be consumed, so "4x" and "" both give false.
bool ParseDoubleText(const char* s, double* out) {
  if (!s) return false;
  char* end = nullptr;
  double d = std::strtod(s, &end);
  if (end == s || *end != '\0') return false;
  *out = d;
  return true;
}

// Embedded quotes are doubled: a"b becomes "a""b".
std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Only set columns are named. `mark` gets the 1-based position among them, so each engine can
// write "?" or "$1". Columns A, B, C with B unset give (A,C) VALUES(mark(1),mark(2)). When no
// column is set, the table's defaults fill the row. `isSet` must be as long as `cols`.
std::string InsertSql(const std::string& table, const std::vector<std::string>& cols,
                      const std::vector<char>& isSet, const std::function<std::string(int)>& mark) {
  std::string names, marks;
  int n = 0;
  for (size_t c = 0; c < cols.size(); ++c) {
    if (!isSet[c]) continue;
    if (n++) names += ',', marks += ',';
    names += QuoteName(cols[c]);
    marks += mark(n);
  }
  return n == 0 ? "INSERT INTO " + table + " DEFAULT VALUES"
                : "INSERT INTO " + table + "(" + names + ") VALUES(" + marks + ")";
}

// Appends column 0 of every remaining row; a NULL leaves an empty text. A failure returns with the
// rows read so far kept.
util::Status ReadTextColumn(Cursor& cur, std::vector<std::string>* out) {
  for (;;) {
    util::StatusOr<bool> row = cur.Next();
    if (!row.ok()) return row.status();
    if (!*row) return util::Status::OK();
    std::string text;
    cur.GetText(0, &text);
    out->push_back(std::move(text));
  }
}

// Damage outranks the other flags: damaged and fatal together give kCorruption.
util::Status EngineError(std::string_view message, EngineFailure failure) {
  const util::Status::Code code = failure.damaged                              ? util::Status::Code::kCorruption
                                  : failure.connectionBroken || failure.fatal ? util::Status::Code::kIoError
                                                                               : util::Status::Code::kDbError;
  return util::Status(code, message, std::make_unique<EngineFailure>(std::move(failure)));
}

// A failure that did not come from an engine gets the shared blank value, so callers read fields
// without checking.
const EngineFailure& EngineFailureOf(const util::Status& status) {
  static const EngineFailure kNone;
  const auto* failure = dynamic_cast<const EngineFailure*>(status.detail());
  return failure ? *failure : kNone;
}

}  // namespace lwdb
