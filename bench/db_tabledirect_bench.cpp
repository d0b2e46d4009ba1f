// Word-count rows written through the access layer's table-direct path
// (kept-open INSERT, one transaction per 3,001 rows, as the write buffer does)
// against the same rows written with raw sqlite3 prepared statements. Both
// write one million rows into a fresh file with the real partition layout.
// Prints rows per second for both and what the access layer costs on top.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "db/AdoDb.h"

namespace {

constexpr int kRows = 1000000;
// With one million rows, 333 transactions of 3,001 rows and a last one of 667 rows: 334 in all.
constexpr int kBatch = 3001;
constexpr int kWords = 5000;  // rows cycle over these words, one file per kWords rows

// One partition of the word-count table with its (FileID, WordID) key, no rowid, the foreign key
// to FtsWord and the WordID index, so both runs keep up the same key and index.
const char* const kSchema =
    "CREATE TABLE FtsWord(WordID INTEGER PRIMARY KEY AUTOINCREMENT, WordText nvarchar(255) NOT NULL);"
    "CREATE TABLE ftsWordCount_a(WordID int NOT NULL DEFAULT (0),FileID int NOT NULL DEFAULT (0),"
    "UseCt smallint NOT NULL DEFAULT (0),CONSTRAINT PK_ftsWordCount_a PRIMARY KEY (FileID,WordID),"
    "CONSTRAINT FK_FtsWordCount_a_FtsWord FOREIGN KEY (WordID) REFERENCES FtsWord(WordID) ON DELETE CASCADE) "
    "WITHOUT ROWID;"
    "CREATE INDEX IDX_ftsWordCount_WordID_a ON ftsWordCount_a(WordID ASC);";

// Rows per second of the latest run of each benchmark, printed by main after all runs.
double g_tableDirect = 0, g_raw = 0;

// The folder is named by process id; the file and its SQLite -wal and -shm companions are removed
// first, so each run starts from an empty database.
std::string FreshFile(const char* name) {
  std::string dir = std::filesystem::temp_directory_path().string() + "/lw-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string file = dir + "/" + name;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
  return file;
}

// The same file layout and words for both runs.
void Prepare(MAdoDb& db) {
  // FtsWord is new, so its AUTOINCREMENT ids run 1 to 5000, the range every written WordID falls
  // in.
  db.Exec_NoRowCt(kSchema);
  db.BeginTrans();
  for (int w = 1; w <= kWords; ++w) db.Exec_NoRowCt("INSERT INTO FtsWord(WordText) VALUES('a" + std::to_string(w) + "')");
  db.CommitTrans();
}

void BM_TableDirect(benchmark::State& state) {
  for (auto _ : state) {
    // Opening, creating the schema and filling FtsWord are kept out of the measured time.
    state.PauseTiming();
    MAdoDb db;
    std::string file = FreshFile("tabledirect.db");
    if (!db.OpenConn("Provider=SQLite;Data Source=" + file + ";SSCE:Max Buffer Size=20000")) {
      state.SkipWithError(db.LastStatus().message().c_str());
      return;
    }
    Prepare(db);
    MAdoRec rs;
    // The recordset and its field positions are fetched once, before timing, so the loop sets
    // fields by position.
    db.Table_OpenRec("ftsWordCount_a", rs);
    int fWord = rs.FieldIndex("WordID"), fFile = rs.FieldIndex("FileID"), fUse = rs.FieldIndex("UseCt");
    state.ResumeTiming();
    // Own clock around the timed loop only; g_tableDirect is computed from it.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; i += kBatch) {
      db.BeginTrans();
      int end = std::min(kRows, i + kBatch);
      for (int r = i; r < end; ++r) {
        db.Table_AddNew("ftsWordCount_a", rs);
        // Row r gets word r % 5000 + 1 and file r / 5000 + 1, so no (FileID, WordID) pair repeats:
        // r = 12345 gives word 2346, file 3.
        rs.Set_i(fWord, r % kWords + 1);
        rs.Set_i(fFile, r / kWords + 1);
        rs.Set_i(fUse, r % 7 + 1);
        if (!db.Table_Update("ftsWordCount_a", rs, Report::kSilent)) {
          state.SkipWithError("Table_Update failed");
          return;
        }
      }
      db.CommitTrans();
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_tableDirect = kRows / s;
    state.PauseTiming();
    // The row count is checked with the timer paused.
    if (db.QueryRowCt("ftsWordCount_a") != kRows) state.SkipWithError("row count differs");
    state.ResumeTiming();
  }
  // kIsIterationInvariantRate multiplies kRows by the iterations and divides by the time, which
  // gives rows per second.
  state.counters["rows_per_s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void BM_RawSqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string file = FreshFile("raw.db");
    {
      // Made through the access layer and closed before raw sqlite3 opens the file, so the raw run
      // starts from the same tables and FtsWord ids.
      MAdoDb db;  // the same layout and words, made the same way
      db.OpenConn("Provider=SQLite;Data Source=" + file);
      Prepare(db);
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite leaves foreign keys off unless asked, so they are switched on for the key to be
    // checked as in the other run.
    Exec(db, "PRAGMA foreign_keys=ON;PRAGMA cache_size=-20000;PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;");
    sqlite3_stmt* st = nullptr;
    // One persistent statement, bound and reset for every row.
    sqlite3_prepare_v3(db, "INSERT INTO ftsWordCount_a(WordID,FileID,UseCt) VALUES(?,?,?)", -1,
                       SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; i += kBatch) {
      // BEGIN IMMEDIATE takes the write lock when each batch begins.
      Exec(db, "BEGIN IMMEDIATE");
      int end = std::min(kRows, i + kBatch);
      for (int r = i; r < end; ++r) {
        sqlite3_bind_int(st, 1, r % kWords + 1);
        sqlite3_bind_int(st, 2, r / kWords + 1);
        sqlite3_bind_int(st, 3, r % 7 + 1);
        if (sqlite3_step(st) != SQLITE_DONE) {
          state.SkipWithError(sqlite3_errmsg(db));
          return;
        }
        // Reset lets the same statement run again; the next row's binds replace the old values.
        sqlite3_reset(st);
      }
      Exec(db, "COMMIT");
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_raw = kRows / s;
    state.PauseTiming();
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

// Each benchmark is registered twice, alternating, with one iteration each; the globals keep the
// figure of each one's second run.
BENCHMARK(BM_RawSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableDirect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableDirect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // Removes this process's folder with both databases; an error lands in `ec` instead of being
  // thrown.
  std::filesystem::remove_all(std::filesystem::temp_directory_path().string() + "/lw-bench-" + std::to_string(getpid()), ec);
  if (g_raw > 0 && g_tableDirect > 0) {
    std::printf("raw sqlite3:  %.0f rows/s\n", g_raw);
    std::printf("table-direct: %.0f rows/s\n", g_tableDirect);
    // Example: raw 200,000 and table-direct 160,000 rows/s give a ratio of 1.250 and an access
    // layer cost of 25.0%.
    std::printf("ratio (raw / table-direct): %.3f  (access layer cost %.1f%%, limit 30%%)\n", g_raw / g_tableDirect,
                (g_raw / g_tableDirect - 1.0) * 100.0);
  }
  return 0;
}
