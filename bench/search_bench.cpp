// Search speed on a large index: 100,000 generated files (LOOKWISE_BENCH_FILES
// sets another count) in 500 folders, each with 20 to 60 distinct words
// drawn with Zipf-like frequencies from 50,000 made-up words, plus the words
// of its name. The rows are written straight into a new index made by the
// program's schema script (a SQLite file, or the PostgreSQL database named by
// LOOKWISE_BENCH_PG in the connection file's form). Then 200 searches of
// several kinds run through one CSearchEngine and its result list, as the
// search screen runs them, and the median and 95th percentile of each kind
// are printed, after the engine's plan of one statement of each kind
// (EXPLAIN QUERY PLAN / EXPLAIN). LOOKWISE_BENCH_ANALYZE=1 refreshes the
// optimiser statistics first, as the compaction does. LOOKWISE_BENCH_REUSE=1
// searches a server database that an earlier run with the same file count
// filled, without writing it again; its stored plans and word ids are
// emptied first, so each run starts as cold as the first. Beside each
// kind's times stands the median processor time of this thread: on a
// server the rest is the wait for the server and its round trips.
// LOOKWISE_BENCH_MARK=1 sends "SELECT 'mark <kind>'" before each timed
// search (outside its time), so that a server's statement log can be cut
// into the statements of each search. LOOKWISE_BENCH_ONLY=<kind> times
// that kind alone (for a profile of it).
//
// The files themselves are not written, so the phrase searches measure the
// statement and the check of each listed file's existence.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "db/Schema.h"
#include "log/LogMgr.h"
#include "platform/Registry.h"
#include "resultlist/ListCtrlDb2.h"
#include "search/SearchEngine.h"
#include "util/Format.h"

#include "BenchRandom.h"
#include "GeneratedIndex.h"

namespace {

using Clock = std::chrono::steady_clock;

using namespace benchindex;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

struct Kind {
  std::string name;
  std::vector<std::pair<std::string, std::string>> searches;  // text, name pattern
  std::vector<double> ms;
  std::vector<double> cpuMs;  // this thread's processor time: the rest of ms is spent waiting
  std::vector<int> rows;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void PrintPlan(MAdoDb& db, const std::string& sql) {
  MAdoRec rs;
  const std::string explain = (db.IsMssql() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql;
  if (!db.OpenRec(explain, rs, Report::kSilent)) {
    std::printf("    (EXPLAIN failed: %s)\n", db.LastStatus().message().c_str());
    return;
  }
  for (; !rs.IsEOF(); rs.GoNext()) std::printf("    %s\n", rs.Get_s(rs.GetColCt() - 1).c_str());
}

std::string OneLine(std::string sql) {
  for (char& c : sql)
    if (c == '\r' || c == '\n') c = ' ';
  if (sql.size() > 400) sql = sql.substr(0, 400) + " ...";
  return sql;
}

void RunSearches(benchmark::State& state) {
  const char* filesEnv = std::getenv("LOOKWISE_BENCH_FILES");
  const int files = filesEnv ? std::atoi(filesEnv) : 100000;
  const char* pg = std::getenv("LOOKWISE_BENCH_PG");
  const bool analyze = std::getenv("LOOKWISE_BENCH_ANALYZE") && std::atoi(std::getenv("LOOKWISE_BENCH_ANALYZE"));

  char tmpl[] = "/tmp/lw-search-bench.XXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  platform::RegistryStore registry(dir + "registry");
  CLogMgr log;
  log.UseRegistry(&registry);
  log.Init(dir + "logs/", dir, "LookwiseBench");
  MAdoDb db;
  db.SetLogMgr(&log);
  const std::string conn = pg && *pg ? std::string(pg) : "Provider=SQLite;Data Source=" + dir + "bench.db";
  if (!db.OpenConn(conn) || !schemascript::CreateIfEmpty(db).ok()) {
    state.SkipWithError(("cannot make the index: " + db.LastStatus().message()).c_str());
    return;
  }
  const bool reuse = std::getenv("LOOKWISE_BENCH_REUSE") && std::atoi(std::getenv("LOOKWISE_BENCH_REUSE"));
  const int present = db.QueryRowCt("Uri");
  if (present > 0 && !(reuse && present == files)) {
    state.SkipWithError("the benchmark database is not empty");
    return;
  }
  Index ix;
  Clock::time_point t0 = Clock::now();
  Generate(db, ix, files, present == 0);
  if (present > 0) {
    db.Exec_NoRowCt("DELETE FROM FtsQueryPlan", Report::kLog);
    db.Exec_NoRowCt("DELETE FROM FtsWordUsage", Report::kLog);
  }
  std::printf("%s: %d files %s in %.1f s\n", db.GetDbmsDesc().c_str(), files, present ? "reused" : "generated",
              std::chrono::duration<double>(Clock::now() - t0).count());
  if (analyze) db.Exec_NoRowCt("ANALYZE", Report::kLog);

  // Words by rank: the Zipf draw makes low ranks frequent.
  Rng rng(7);
  std::vector<Kind> kinds(7);
  const char* const kindNames[] = {"frequent word", "rare word", "two words", "wildcard", "leading wildcard",
                                   "phrase",        "name pattern"};
  for (size_t i = 0; i < kinds.size(); ++i) kinds[i].name = kindNames[i];
  auto word = [&](int lo, int hi) { return ix.words[lo + rng.Below(hi - lo)]; };
  for (int i = 0; i < 30; ++i) {
    kinds[0].searches.push_back({word(0, 50), ""});
    kinds[1].searches.push_back({word(20000, 50000), ""});
    kinds[2].searches.push_back({word(0, 200) + " " + word(200, 5000), ""});
    kinds[3].searches.push_back({word(0, 3000).substr(0, 4) + "*", ""});
    kinds[5].searches.push_back({"\"" + word(0, 100) + " " + word(0, 100) + "\"", ""});
    kinds[6].searches.push_back({"", word(0, 2000) + "-*"});
  }
  while (kinds[4].searches.size() < 20) {
    const std::string w = word(0, 3000);
    if (w.size() >= 6) kinds[4].searches.push_back({"*" + w.substr(w.size() - 4), ""});
  }

  MListCtrlDb2 list;
  list.Setup_SetMinMax(500, 40000);
  CSearchEngine engine;
  engine.SetDatabase(&db);
  engine.SetList(&list);
  CSearchQuery query;
  CMapIntToInt removed(97);
  CMapStrToInt extCounts(1021);
  CDoubleArray scores;
  MAdoRec rs;

  auto run = [&](const std::string& text, const std::string& pattern, std::string* sql) {
    std::string description, diag;
    engine.Compile(query, text, false, description);
    SearchRequest req;
    req.removedRows = &removed;
    req.extCounts = &extCounts;
    req.scores = &scores;
    req.rs = &rs;
    req.sql = sql;
    req.log = &log;
    req.query = &query;
    req.namePattern = pattern;
    req.filesInIndex = ix.files;
    req.diagText = &diag;
    list.Set_RowLimit(req.maxRows);
    return engine.QueryIndex(req);
  };

  // The plan of one statement of each kind, with a cold engine.
  for (Kind& k : kinds) {
    std::string sql;
    run(k.searches[0].first, k.searches[0].second, &sql);
    std::printf("\n%s: %s\n  %s\n", k.name.c_str(), (k.searches[0].first + k.searches[0].second).c_str(),
                OneLine(sql).c_str());
    PrintPlan(db, sql);
    if (engine.GetEngineMode() == kSearchCache) {
      std::string fill;
      if (MListCtrlDb2::RewriteForCache(sql, fill)) {
        std::printf("  cache fill: %s\n", OneLine(fill).c_str());
        PrintPlan(db, fill);
      }
    }
  }
  const bool mark = std::getenv("LOOKWISE_BENCH_MARK") && std::atoi(std::getenv("LOOKWISE_BENCH_MARK"));
  const char* only = std::getenv("LOOKWISE_BENCH_ONLY");
  for (auto _ : state) {
    for (size_t i = 0; i < 30; ++i) {
      for (Kind& k : kinds) {
        if (i >= k.searches.size() || (only && *only && k.name != only)) continue;
        std::string sql;
        if (mark) db.Exec_NoRowCt("SELECT 'mark " + k.name + "'", Report::kLog);
        const Clock::time_point start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        const int status = run(k.searches[i].first, k.searches[i].second, &sql);
        k.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        k.cpuMs.push_back(ThreadCpuMs() - cpuStart);
        k.rows.push_back(status == kSearchCompleted ? list.GetItemCount() : -1);
      }
    }
  }

  std::vector<double> all;
  std::printf("\n%-18s %8s %8s %8s %8s %8s\n", "kind", "searches", "median", "p95", "rows", "cpu");
  for (const Kind& k : kinds) {
    all.insert(all.end(), k.ms.begin(), k.ms.end());
    std::vector<double> rows(k.rows.begin(), k.rows.end());
    std::printf("%-18s %8zu %6.1fms %6.1fms %8.0f %6.2fms\n", k.name.c_str(), k.ms.size(), Percentile(k.ms, 0.5),
                Percentile(k.ms, 0.95), Percentile(rows, 0.5), Percentile(k.cpuMs, 0.5));
  }
  std::printf("%-18s %8zu %6.1fms %6.1fms\n", "all", all.size(), Percentile(all, 0.5), Percentile(all, 0.95));
  state.counters["median_ms"] = Percentile(all, 0.5);
  state.counters["p95_ms"] = Percentile(all, 0.95);

  rs.Close();
  db.Close();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

BENCHMARK(RunSearches)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
