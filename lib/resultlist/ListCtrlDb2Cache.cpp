// Filling the row cache from Uri. A fill reads the Uri columns of the rows
// still to come in one statement: an IN list when few are missing, else the
// search statement itself with Uri joined in (and then, for the rows of the
// search that this statement did not bring, IN lists of their ids). Records
// of a fill are allocated in one block.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>

#include "db/AdoDb.h"
#include "log/LogMgr.h"
#include "resultlist/ListCtrlDb2.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

const char* const MListCtrlDb2::kCacheColumns =
    "U.FileID,U.ModGen,U.UriExtText,U.PathID,U.SizeKB,U.Modified,U.ExternalID,U.IdxWords_SumCt ";

namespace {

using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Position of the keyword `word` (any case, standing alone) at or after
// `from`; npos when absent.
size_t FindKeyword(const std::string& sql, const char* word, size_t from = 0) {
  const size_t n = std::char_traits<char>::length(word);
  for (size_t i = from; i + n <= sql.size(); ++i) {
    if (i > 0 && IsWordChar(sql[i - 1])) continue;
    if (i + n < sql.size() && IsWordChar(sql[i + n]) && sql[i + n] != '.') continue;
    if (strncasecmp(sql.c_str() + i, word, n) == 0) return i;
  }
  return std::string::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where a trailing "LIMIT n" begins (with the blanks before it), or npos.
size_t TrailingLimit(const std::string& sql) {
  size_t end = sql.size();
  while (end > 0 && IsBlank(sql[end - 1])) --end;
  size_t digits = end;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(sql[digits - 1]))) --digits;
  if (digits == end) return std::string::npos;
  size_t kw = digits;
  while (kw > 0 && IsBlank(sql[kw - 1])) --kw;
  if (kw == digits || kw < 5 || strncasecmp(sql.c_str() + kw - 5, "LIMIT", 5) != 0) return std::string::npos;
  kw -= 5;
  if (kw > 0 && IsWordChar(sql[kw - 1])) return std::string::npos;
  while (kw > 0 && IsBlank(sql[kw - 1])) --kw;
  return kw;
}

// A column as a whole number; false when it is not one (NULL reads as 0).
bool ReadInt(MAdoRec& rs, int col, int& out) {
  if (rs.IsNull(col)) {
    out = 0;
    return true;
  }
  int64_t v = rs.Get_i64(col, INT64_MIN);
  if (v == INT64_MIN || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

bool MListCtrlDb2::ReadCacheRows(MAdoRec& set, CCacheFile* block, size_t expected, size_t& used) {
  for (; !set.IsEOF(); set.GoNext()) {
    int fileId = 0;
    if (!ReadInt(set, 0, fileId)) return false;
    if (cache_.Contains(fileId)) continue;
    CCacheFile tmp;
    int modGen = 0;
    tmp.FileID = fileId;
    if (!ReadInt(set, 1, modGen) || !ReadInt(set, 3, tmp.PathID) || !ReadInt(set, 4, tmp.SizeKB) ||
        !ReadInt(set, 6, tmp.ExternalID) || !ReadInt(set, 7, tmp.IdxWords_SumCt))
      return false;
    tmp.Recency = modGen + 1;
    set.Get_s(tmp.Name, 2);
    tmp.SizeText = FormatSizeKB(tmp.SizeKB);
    set.ConvertTo_s(5, tmp.Modified);
    tmp.Modified = CFileTimeConvert::ToDisplayText(tmp.Modified);
    CCacheFile* rec = used < expected ? &block[used++] : cache_.Alloc();
    *rec = std::move(tmp);
    cache_.Add(rec);
  }
  return true;
}

bool MListCtrlDb2::FillCacheLeftOut(MAdoRec& rs, int curRow, MAdoDb* db) {
  std::vector<int> left;
  for (bool more = rs.GoTo(curRow); more; more = rs.GoNext()) {
    const int fileId = rs.Get_i(0);
    if (!cache_.Contains(fileId)) left.push_back(fileId);
  }
  bool ok = true;
  for (size_t from = 0; ok && from < left.size(); from += kMaxInListIds - 1) {
    const size_t to = std::min(left.size(), from + kMaxInListIds - 1);
    const std::vector<int> batch(left.begin() + static_cast<std::ptrdiff_t>(from),
                                 left.begin() + static_cast<std::ptrdiff_t>(to));
    std::string in;
    CSqlHelper::GenerateInClauseCt(batch, in, -1, 11);
    const std::string fill = StrFormat("SELECT %s FROM URI U WHERE U.FILEID IN (%s)", kCacheColumns, in.c_str());
    if (CLogMgr* log = db->GetLogMgr(); log && log->SqlLogIsEnabled())
      log->WriteSqlLog(StrFormat("MAdoDb::%s() [%s]", "OpenRec", fill.c_str()), false);
    MAdoRec set;
    ++cacheFills_;
    if (!set.Open(fill, db)) {
      db->OpenRec_Failure(fill, set, Report::kShow);
      ok = false;
      break;
    }
    size_t used = 0;
    ok = ReadCacheRows(set, nullptr, 0, used);
    if (!ok) db->AlwaysLog(StrFormat("MListCtrlDb2::_FillCache, a Uri value is not a number: [%s]", fill.c_str()));
  }
  return ok;
}

bool MListCtrlDb2::RewriteForCache(const std::string& sql, std::string& out) {
  out.clear();
  // The head: everything before the first column. With "TOP" it ends with
  // the blank after TOP's argument; with a trailing LIMIT it is SELECT and
  // an optional DISTINCT.
  std::string head;
  size_t top = FindKeyword(sql, "TOP");
  const size_t from = FindKeyword(sql, "FROM");
  if (from == std::string::npos) return false;
  const size_t where = FindKeyword(sql, "WHERE", from);
  if (where == std::string::npos) return false;
  std::string tail;
  std::string wherePart = sql.substr(where);
  if (top != std::string::npos && top < from) {
    size_t i = top + 3;
    while (i < sql.size() && sql[i] == ' ') ++i;
    while (i < sql.size() && sql[i] != ' ') ++i;
    if (i >= from) return false;
    head = sql.substr(0, i + 1);
  } else {
    const size_t limit = TrailingLimit(sql);
    if (limit == std::string::npos || limit < where) return false;
    size_t select = FindKeyword(sql, "SELECT");
    if (select == std::string::npos || select > from) return false;
    size_t i = select + 6;
    size_t distinct = FindKeyword(sql, "DISTINCT", i);
    if (distinct != std::string::npos && distinct < from && sql.find_first_not_of(" \t\r\n", i) == distinct)
      i = distinct + 8;
    head = sql.substr(0, i) + " ";
    tail = sql.substr(limit);
    wherePart = sql.substr(where, limit - where);
  }
  // A statement grouped by file (a wildcard's) reads the Uri columns with
  // DISTINCT instead: one row per file as well, without the grouping.
  const size_t group = wherePart.rfind("\r\nGROUP BY ");
  if (group != std::string::npos && wherePart.find('\'', group) == std::string::npos) {
    wherePart.erase(group);
    if (FindKeyword(head, "DISTINCT") == std::string::npos) {
      const size_t select = FindKeyword(head, "SELECT");
      if (select != std::string::npos) head.insert(select + 6, " DISTINCT");
    }
  }
  const std::string fromPart = sql.substr(from, where - from);
  out = StrFormat("%s %s %s %s", head.c_str(), kCacheColumns, (fromPart + ", URI U ").c_str(),
                  (wherePart + " AND U.FileID=C0.FileID ").c_str()) +
        tail;
  return true;
}

bool MListCtrlDb2::PrefillSql(const std::string& sql, int rows, std::string& out) {
  if (!RewriteForCache(sql, out)) return false;
  const size_t limit = TrailingLimit(out);
  if (limit == std::string::npos) {
    out.clear();
    return false;
  }
  out.erase(limit);
  StrAppendFormat(out, "\r\nLIMIT %d", rows);
  return true;
}

bool MListCtrlDb2::TakeCacheRows(MAdoRec& set) {
  size_t used = 0;
  return ReadCacheRows(set, nullptr, 0, used);
}

bool MListCtrlDb2::_FillCache(MAdoRec& rs, const std::string& sql, int curRow, MAdoDb* db, std::string* diag,
                              bool diagOn, const std::vector<int>& fileIds) {
  const Clock::time_point start = Clock::now();
  if (!db) return false;
  const bool cacheWasEmpty = cache_.IsEmpty();

  // 1. Which rows are missing.
  std::vector<int> ids = fileIds;
  int missing = static_cast<int>(fileIds.size());
  if (fileIds.empty()) {
    for (bool more = rs.GoTo(curRow); more; more = rs.GoNext()) {
      const int fileId = rs.Get_i(0);
      if (cacheWasEmpty) {
        ++missing;
      } else if (!cache_.Contains(fileId)) {
        ++missing;
        if (static_cast<int>(ids.size()) < kMaxInListIds) ids.push_back(fileId);
      }
    }
  }
  const int detectMs = MsSince(start);

  // 2. The statement.
  std::string fill;
  const int n = static_cast<int>(ids.size());
  const bool rewritten = !(n >= 1 && n < kMaxInListIds && missing < kMaxInListIds);
  if (!rewritten) {
    std::string in;
    CSqlHelper::GenerateInClauseCt(ids, in, -1, 11);
    fill = StrFormat(n == 1 ? "SELECT %s FROM URI U WHERE U.FILEID=%s" : "SELECT %s FROM URI U WHERE U.FILEID IN (%s)",
                     kCacheColumns, in.c_str());
  } else if (!RewriteForCache(sql, fill)) {
    db->AlwaysLog("MListCtrlDb2::_FillCache, the search statement cannot be rewritten: " + sql);
    rs.GoFirst();
    rs.GoTo(curRow);
    return false;
  }

  // 3. Run it.
  Clock::time_point t = Clock::now();
  if (CLogMgr* log = db->GetLogMgr(); log && log->SqlLogIsEnabled())
    log->WriteSqlLog(StrFormat("MAdoDb::%s() [%s]", "OpenRec", fill.c_str()), false);
  MAdoRec set;
  ++cacheFills_;
  const bool opened = set.Open(fill, db);
  const int queryMs = MsSince(t);
  if (!opened) {
    db->OpenRec_Failure(fill, set, Report::kShow);
    rs.GoFirst();
    rs.GoTo(curRow);
    return false;
  }

  // 4. Read the rows into records.
  t = Clock::now();
  const size_t expected = static_cast<size_t>(missing > 0 ? missing : 0);
  CCacheFile* block = cache_.Alloc_Bulk(expected);
  size_t used = 0;
  const int allocMs = MsSince(t);
  t = Clock::now();
  bool ok = ReadCacheRows(set, block, expected, used);
  if (!ok) db->AlwaysLog(StrFormat("MListCtrlDb2::_FillCache, a Uri value is not a number: [%s]", fill.c_str()));

  // The rewritten statement has its own row limit and no order, so a server
  // may bring other rows of the match than the search statement did; the
  // rows of the search that it left out are read by their ids.
  if (ok && rewritten) ok = FillCacheLeftOut(rs, curRow, db);
  const int loadMs = MsSince(t);

  // 5. Back to where the loader was (a fill for given ids never moved it).
  t = Clock::now();
  if (fileIds.empty()) {
    rs.GoFirst();
    rs.GoTo(curRow);
  }
  const int reinitMs = MsSince(t);

  if (diagOn && diag) {
    StrAppendFormat(*diag,
                    " Cache_Records=%d, Cache_Durations:\r\n   >Detect=%d (nMissing=%d, uiaFileIDs=%d)\r\n   "
                    ">Query =%d\r\n   >Alloc =%d\r\n   >Load  =%d\r\n   >ReInit=%d\r\n   >>Overall=%d\r\n",
                    cache_.GetCount(), detectMs, missing, n, queryMs, allocMs, loadMs, reinitMs, MsSince(start));
  }
  return ok;
}
