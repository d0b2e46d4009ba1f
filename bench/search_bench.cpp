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
// optimiser statistics first, as the compaction does.
//
// The files themselves are not written, so the phrase searches measure the
// statement and the check of each listed file's existence.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/SchemaScript.h"
#include "db/AdoDb.h"
#include "db/Schema.h"
#include "log/LogMgr.h"
#include "platform/Registry.h"
#include "resultlist/ListCtrlDb2.h"
#include "search/SearchEngine.h"
#include "util/Format.h"

#include "BenchRandom.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVocabulary = 50000;
constexpr int kFolders = 500;
constexpr int kRowsPerInsert = 400;

using Rng = BenchRng;

std::vector<std::string> MakeVocabulary(Rng& rng) {
  static const char* const kOnsets[] = {"b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z",
                                        "br", "dr", "gl", "kr", "pl", "st", "tr", "sh", "ch", "th", "qu", "x",
                                        "a", "e", "i", "o", "u", "w", "y", "h", "j", "c"};
  static const char* const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ou", "ee", "y"};
  static const char* const kCodas[] = {"", "", "n", "r", "s", "t", "l", "m", "x", "nd", "st"};
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (static_cast<int>(words.size()) < kVocabulary) {
    std::string w;
    const int syllables = 1 + rng.Below(4);
    for (int s = 0; s < syllables; ++s) {
      w += kOnsets[rng.Below(static_cast<int>(std::size(kOnsets)))];
      w += kVowels[rng.Below(static_cast<int>(std::size(kVowels)))];
      w += kCodas[rng.Below(static_cast<int>(std::size(kCodas)))];
    }
    if (w.size() >= 3 && w.size() <= 24 && seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// Rank r is drawn with a weight of 1/(r+1).
class Zipf {
 public:
  explicit Zipf(int n) : cumulative_(n) {
    double sum = 0;
    for (int r = 0; r < n; ++r) cumulative_[r] = sum += 1.0 / (r + 1);
  }
  int Draw(Rng& rng) const {
    const double x = rng.Unit() * cumulative_.back();
    return static_cast<int>(std::lower_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};

// Multi-row INSERTs of one table, sent every kRowsPerInsert rows.
class Inserter {
 public:
  Inserter(MAdoDb& db, std::string head) : db_(db), head_(std::move(head)) {}
  ~Inserter() { Flush(); }
  void Row(const std::string& values) {
    sql_ += n_ == 0 ? head_ + "(" : ",(";
    sql_ += values;
    sql_ += ')';
    if (++n_ == kRowsPerInsert) Flush();
  }
  void Flush() {
    if (n_ == 0) return;
    if (!db_.Exec_NoRowCt(sql_, false, true)) {
      std::fprintf(stderr, "insert failed: %s\n", db_.GetLastErr().c_str());
      std::exit(1);
    }
    sql_.clear();
    n_ = 0;
  }

 private:
  MAdoDb& db_;
  std::string head_, sql_;
  int n_ = 0;
};

struct Index {
  std::vector<std::string> words;
  std::vector<std::string> folders;
  int files = 0;
};

void Generate(MAdoDb& db, Index& ix, int files) {
  Rng rng(20240611);
  ix.words = MakeVocabulary(rng);
  const Zipf zipf(kVocabulary);
  const char* const kExts[] = {".txt", ".pdf", ".doc", ".cpp", ".md"};
  std::map<std::string, int> extIds;
  for (const char* e : kExts) {
    int id = 0;
    db.Prep_Set_s(20, e);
    db.QueryOneInt("SELECT ExtID FROM Extension WHERE ExtText=?", id, false);
    extIds[e] = id;
  }
  const int kinds[] = {100, 1000, 302, 100, 100};

  db.BeginTrans();
  {
    Inserter w(db, "INSERT INTO FtsWord(WordID,WordText) VALUES");
    for (int i = 0; i < kVocabulary; ++i) w.Row(StrFormat("%d,'%s'", i + 1, ix.words[i].c_str()));
  }
  {
    Inserter p(db, "INSERT INTO Path(PathID,Path) VALUES");
    for (int i = 0; i < kFolders; ++i) {
      ix.folders.push_back(StrFormat("/data/bench/%s/%s-%03d/", ix.words[rng.Below(200)].c_str(),
                                     ix.words[rng.Below(kVocabulary)].c_str(), i));
      p.Row(StrFormat("%d,'%s'", i + 1, ix.folders.back().c_str()));
    }
  }
  std::vector<std::unique_ptr<Inserter>> parts;
  for (const char* c = schema::kPartitionChars; *c; ++c)
    parts.push_back(std::make_unique<Inserter>(
        db, StrFormat("INSERT INTO ftsWordCount_%c(WordID,FileID,UseCt) VALUES", *c)));
  auto partOf = [&](int wordIndex) -> Inserter& {
    const char p = schema::PartitionOf(ix.words[wordIndex]);
    return *parts[p == '0' ? 26 : p - 'a'];
  };
  Inserter uri(db,
               "INSERT INTO Uri(FileID,PathID,UriExtText,ExtID,SizeBytes,SizeKB,Modified,ModN,IdxWords_SumCt,"
               "IdxWords_Distinct,FtsAppID,ExternalID,ModGen) VALUES");
  const bool server = db.IsMssql();
  for (int f = 1; f <= files; ++f) {
    const int e = rng.Below(5);
    const int w1 = zipf.Draw(rng), w2 = rng.Below(kVocabulary);
    const std::string name = StrFormat("%s-%s-%05d%s", ix.words[w1].c_str(), ix.words[w2].c_str(), f, kExts[e]);
    std::map<int, int> counts;
    const int n = 20 + rng.Below(41);
    while (static_cast<int>(counts.size()) < n) counts[zipf.Draw(rng)] += 1 + rng.Below(4);
    counts[w1] += 20;
    counts[w2] += 20;
    int sum = 0;
    for (const auto& [word, ct] : counts) {
      partOf(word).Row(StrFormat("%d,%d,%d", word + 1, f, ct));
      sum += ct;
    }
    const int sizeKb = 1 + rng.Below(400);
    uri.Row(StrFormat("%d,%d,'%s',%d,%d,%d,%s,%lld,%d,%d,%d,0,%d", f, 1 + (f % kFolders), name.c_str(),
                      extIds[kExts[e]], sizeKb * 1024, sizeKb,
                      server ? "'2024-01-02 12:00:00'" : "'1/02/2024  12:00:00 PM'",
                      133000000000000000LL + f, sum, static_cast<int>(counts.size()), kinds[e], rng.Below(3)));
  }
  uri.Flush();
  for (auto& p : parts) p->Flush();
  db.CommitTrans();
  ix.files = files;
}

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
  std::vector<int> rows;
};

void PrintPlan(MAdoDb& db, const std::string& sql) {
  MAdoRec rs;
  const std::string explain = (db.IsMssql() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql;
  if (!db.OpenRec(explain, rs, false)) {
    std::printf("    (EXPLAIN failed: %s)\n", db.GetLastErr().c_str());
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
  std::string why;
  if (!db.OpenConn(conn) || !schemascript::CreateIfEmpty(db, &why)) {
    state.SkipWithError(("cannot make the index: " + db.GetLastErr() + why).c_str());
    return;
  }
  if (db.QueryRowCt("Uri") > 0) {
    state.SkipWithError("the benchmark database is not empty");
    return;
  }
  Index ix;
  Clock::time_point t0 = Clock::now();
  Generate(db, ix, files);
  std::printf("%s: %d files generated in %.1f s\n", db.GetDbmsDesc().c_str(), files,
              std::chrono::duration<double>(Clock::now() - t0).count());
  if (analyze) db.Exec_NoRowCt("ANALYZE", false, true);

  // Words by rank: the Zipf draw makes low ranks frequent.
  Rng rng(7);
  std::vector<Kind> kinds = {{"frequent word", {}, {}, {}}, {"rare word", {}, {}, {}}, {"two words", {}, {}, {}},
                             {"wildcard", {}, {}, {}},      {"leading wildcard", {}, {}, {}},
                             {"phrase", {}, {}, {}},        {"name pattern", {}, {}, {}}};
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
  for (auto _ : state) {
    for (size_t i = 0; i < 30; ++i) {
      for (Kind& k : kinds) {
        if (i >= k.searches.size()) continue;
        std::string sql;
        const Clock::time_point start = Clock::now();
        const int status = run(k.searches[i].first, k.searches[i].second, &sql);
        k.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        k.rows.push_back(status == kSearchCompleted ? list.GetItemCount() : -1);
      }
    }
  }

  std::vector<double> all;
  std::printf("\n%-18s %8s %8s %8s %8s\n", "kind", "searches", "median", "p95", "rows");
  for (const Kind& k : kinds) {
    all.insert(all.end(), k.ms.begin(), k.ms.end());
    std::vector<double> rows(k.rows.begin(), k.rows.end());
    std::printf("%-18s %8zu %6.1fms %6.1fms %8.0f\n", k.name.c_str(), k.ms.size(), Percentile(k.ms, 0.5),
                Percentile(k.ms, 0.95), Percentile(rows, 0.5));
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
