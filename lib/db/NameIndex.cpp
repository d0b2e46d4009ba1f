// Making, removing and querying the trigram index of file names.
#include "db/NameIndex.h"

#include "db/AdoDb.h"
#include "util/Format.h"
#include "util/TextHelpers.h"

namespace nameindex {
namespace {

// SQLite: the table, its content link to Uri and the three triggers that
// mirror Uri's changes of names. An external-content table must be told the
// old name of a row it forgets, which the triggers take from OLD.
const char* const kSqliteCreate[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS UriName USING fts5(UriExtText,content='Uri',content_rowid='FileID',"
    "tokenize='trigram')",
    "CREATE TRIGGER IF NOT EXISTS UriName_Insert AFTER INSERT ON Uri BEGIN "
    "INSERT INTO UriName(rowid,UriExtText) VALUES(NEW.FileID,NEW.UriExtText); END",
    "CREATE TRIGGER IF NOT EXISTS UriName_Delete AFTER DELETE ON Uri BEGIN "
    "INSERT INTO UriName(UriName,rowid,UriExtText) VALUES('delete',OLD.FileID,OLD.UriExtText); END",
    "CREATE TRIGGER IF NOT EXISTS UriName_Rename AFTER UPDATE OF UriExtText,FileID ON Uri BEGIN "
    "INSERT INTO UriName(UriName,rowid,UriExtText) VALUES('delete',OLD.FileID,OLD.UriExtText); "
    "INSERT INTO UriName(rowid,UriExtText) VALUES(NEW.FileID,NEW.UriExtText); END",
};

// The table counts as present when sqlite_master holds at least one table named UriName.
constexpr const char* kSqliteExistsSql = "SELECT COUNT(*) FROM sqlite_master WHERE name='UriName' AND type='table'";

bool SqliteExists(MAdoDb& db) {
  int n = 0;
  // A failed query counts the same as an absent table.
  return db.QueryOneInt(kSqliteExistsSql, n, Report::kSilent) && n > 0;
}

// Without parameters, so that a start-up can read it ahead.
std::string PgIndexExistsSql(const char* name) {
  // The server folds unquoted names.
  return "SELECT COUNT(*) FROM pg_indexes WHERE schemaname=current_schema() AND indexname=" +
         CSqlHelper::Quoted(util::Lower(name));
}

bool PgIndexExists(MAdoDb& db, const char* name) {
  int n = 0;
  return db.QueryOneInt(PgIndexExistsSql(name), n, Report::kSilent) && n > 0;
}

bool CreateSqlite(MAdoDb& db) {
  // This must be read before the creates: afterwards IF NOT EXISTS leaves the table present either
  // way, and only a table made by this call needs the rebuild that fills it from Uri.
  const bool hadTable = SqliteExists(db);
  // This function commits or rolls back only when `own` is true; otherwise the caller's
  // transaction decides the outcome.
  const bool own = db.BeginTrans_Auto();
  bool ok = true;
  // Once a statement fails, `ok &&` skips the rest of them.
  for (const char* sql : kSqliteCreate) ok = ok && db.Exec_NoRowCt(sql, Report::kLog);
  // A table made now learns the names already stored.
  if (ok && !hadTable) ok = db.Exec_NoRowCt("INSERT INTO UriName(UriName) VALUES('rebuild')", Report::kLog);
  // A failure rolls back and stays false; a commit that fails also turns the result false.
  if (own) ok = ok ? db.CommitTrans() : (db.RollbackTrans(), false);
  if (!ok) db.AlwaysLog("The trigram index of file names could not be made: " + db.LastStatus().message());
  return ok;
}

// A statement that may fail without spoiling the caller's transaction.
bool PgTry(MAdoDb& db, const std::string& sql) {
  // Outside a transaction a failed statement spoils nothing, so it runs directly.
  if (!db.IsInTrans()) return db.Exec_NoRowCt(sql, Report::kLog);
  db.Exec_NoRowCt("SAVEPOINT lw_name_index", Report::kSilent);
  const bool ok = db.Exec_NoRowCt(sql, Report::kLog);
  // On success the savepoint is released. On failure the work is rolled back to it, which keeps
  // the caller's transaction usable.
  db.Exec_NoRowCt(ok ? "RELEASE SAVEPOINT lw_name_index" : "ROLLBACK TO SAVEPOINT lw_name_index", Report::kSilent);
  return ok;
}

// A failed pattern index is only logged and does not change the result. A missing pg_trgm returns
// false before the trigram indexes are tried.
bool CreatePg(MAdoDb& db) {
  // Prefix patterns of words ("budg%") need an index that compares bytes,
  // whatever the database's collation.
  if (!PgTry(db, StrFormat("CREATE INDEX IF NOT EXISTS %s ON FtsWord(WordText text_pattern_ops)", kWordPatternIndex)))
    db.AlwaysLog("The pattern index of words could not be made: " + db.LastStatus().message());
  if (!PgTry(db, "CREATE EXTENSION IF NOT EXISTS pg_trgm")) {
    db.AlwaysLog("pg_trgm is not available (" + db.LastStatus().message() +
                 "); file-name and word patterns are matched without a trigram index");
    return false;
  }
  bool ok = PgTry(db, StrFormat("CREATE INDEX IF NOT EXISTS %s ON Uri USING gin(UriExtText gin_trgm_ops)",
                                kUriTrigramIndex));
  // The call sits left of `&&` so the word index is tried even after the Uri index failed; the
  // result is true only when both succeed.
  ok = PgTry(db, StrFormat("CREATE INDEX IF NOT EXISTS %s ON FtsWord USING gin(WordText gin_trgm_ops)",
                           kWordTrigramIndex)) &&
       ok;
  if (!ok) db.AlwaysLog("The trigram indexes of names and words could not be made: " + db.LastStatus().message());
  return ok;
}

}  // namespace

// When db.IsMssql() is true the PostgreSQL indexes are made; otherwise the SQLite table and its
// triggers are.
bool Create(MAdoDb& db) { return db.IsMssql() ? CreatePg(db) : CreateSqlite(db); }

void Drop(MAdoDb& db) {
  if (db.IsMssql()) {
    for (const char* index : {kUriTrigramIndex, kWordTrigramIndex, kWordPatternIndex})
      db.Exec_NoRowCt(StrFormat("DROP INDEX IF EXISTS %s", index), Report::kLog);
    return;
  }
  // The triggers are dropped before the table: left behind, they would write into a UriName that
  // no longer exists on every change to Uri.
  for (const char* trigger : {"UriName_Insert", "UriName_Delete", "UriName_Rename"})
    db.Exec_NoRowCt(StrFormat("DROP TRIGGER IF EXISTS %s", trigger), Report::kLog);
  db.Exec_NoRowCt("DROP TABLE IF EXISTS UriName", Report::kLog);
}

bool Exists(MAdoDb& db) { return db.IsMssql() ? PgIndexExists(db, kUriTrigramIndex) : SqliteExists(db); }

std::string ExistsSql(MAdoDb& db) { return db.IsMssql() ? PgIndexExistsSql(kUriTrigramIndex) : kSqliteExistsSql; }

size_t CharCount(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    // A lead byte (0xC0 and up) takes its following continuation bytes into one character: "né" is
    // bytes 6E C3 A9 and counts 2.
    if (c >= 0xC0)
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++n;
  }
  return n;
}

std::string MatchQuery(std::string_view pattern) {
  std::string query;
  size_t start = 0;
  // The loop runs to i == size so the last run is closed too. A '?' also ends a run, since the
  // character it stands for is unknown.
  for (size_t i = 0; i <= pattern.size(); ++i) {
    if (i < pattern.size() && pattern[i] != '*' && pattern[i] != '?') continue;
    const std::string_view run = pattern.substr(start, i - start);
    start = i + 1;
    // A run of fewer than three characters holds no trigram and cannot narrow the rows. For
    // "*socket?.c*", the runs "", "socket", ".c" and "" give just "socket" in quotes.
    if (CharCount(run) < 3) continue;
    if (!query.empty()) query += " AND ";
    query += '"';
    for (char c : run) {
      query += c;
      // A '"' inside a run is doubled, as an FTS5 quoted phrase requires.
      if (c == '"') query += '"';
    }
    query += '"';
  }
  return query;
}

std::string FileIdFilter(const std::string& fileIdColumn, std::string_view pattern) {
  const std::string match = MatchQuery(pattern);
  // A pattern with no usable run gets no filter, so the caller's LIKE reads every row.
  if (match.empty()) return {};
  std::string quoted;
  for (char c : match) {
    quoted += c;
    // The query goes inside a single-quoted SQL literal, so each ' is doubled: the run it's_log
    // becomes "it''s_log".
    if (c == '\'') quoted += '\'';
  }
  return fileIdColumn + " IN (SELECT rowid FROM UriName WHERE UriName MATCH '" + quoted + "')";
}

}  // namespace nameindex
