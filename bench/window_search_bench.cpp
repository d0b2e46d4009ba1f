// Typing to results in the search window: a generated index of 50,000 files
// (LOOKWISE_BENCH_FILES sets another count) in a SQLite file, the real
// search window on Qt's offscreen platform, and words typed into its search
// box key by key, as a user types them (each key starts or queues a
// search). The time runs from the last key to the moment the rows of the
// whole text are in the table; the median and 95th percentile are printed
// per kind of search (frequent word, rare word, two words).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "db/SchemaScript.h"
#include "log/LogMgr.h"
#include "platform/Registry.h"
#include "services/AppSettings.h"
#include "ui/window/ResultModel.h"
#include "ui/window/SearchWindow.h"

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

void TypingToResults(benchmark::State& state) {
  const char* filesEnv = std::getenv("LOOKWISE_BENCH_FILES");
  const int files = filesEnv ? std::atoi(filesEnv) : 50000;
  char tmpl[] = "/tmp/lw-window-bench.XXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  platform::RegistryStore registry(dir + "registry");
  CLogMgr log;
  log.UseRegistry(&registry);
  log.Init(dir + "logs/", dir, "LookwiseBench");
  MAdoDb db;
  db.SetLogMgr(&log);
  if (!db.OpenConn("Provider=SQLite;Data Source=" + dir + "bench.db") || !schemascript::CreateIfEmpty(db).ok()) {
    state.SkipWithError(("cannot make the index: " + db.LastStatus().message()).c_str());
    return;
  }
  Index ix;
  const Clock::time_point t0 = Clock::now();
  Generate(db, ix, files);
  std::printf("%d files generated in %.1f s\n", files, std::chrono::duration<double>(Clock::now() - t0).count());

  static int argc = 1;
  static char name[] = "window_search_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  WindowRoleContext ctx;
  ctx.app.db = &db;
  ctx.app.log = &log;
  CAppSettings settings;
  settings.dbPath = dir;
  ctx.app.settings = &settings;
  auto window = std::make_unique<CSearchWindow>(ctx);
  window->show();
  QLineEdit* edit = window->SearchBox()->lineEdit();

  struct Kind {
    std::string name;
    std::vector<std::string> texts;
    std::vector<double> ms, rows;
  };
  BenchRng rng(11);
  auto word = [&](int lo, int hi) { return ix.words[lo + rng.Below(hi - lo)]; };
  std::vector<Kind> kinds = {{"frequent word", {}, {}, {}}, {"rare word", {}, {}, {}}, {"two words", {}, {}, {}}};
  for (int i = 0; i < 30; ++i) {
    kinds[0].texts.push_back(word(0, 50));
    kinds[1].texts.push_back(word(20000, 50000));
    kinds[2].texts.push_back(word(0, 200) + " " + word(200, 5000));
  }
  auto wait = [&](const std::string& text) {
    while (window->Searching() || window->ShownText() != text) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  for (auto _ : state) {
    for (size_t i = 0; i < 30; ++i) {
      for (Kind& k : kinds) {
        edit->clear();
        const std::string& text = k.texts[i];
        QTest::keyClicks(edit, QString::fromStdString(text));
        const Clock::time_point typed = Clock::now();
        wait(text);
        k.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
        k.rows.push_back(window->Model()->RowCount());
      }
    }
  }
  std::vector<double> all;
  std::printf("\n%-14s %8s %8s %8s %8s\n", "kind", "searches", "median", "p95", "rows");
  for (const Kind& k : kinds) {
    all.insert(all.end(), k.ms.begin(), k.ms.end());
    std::printf("%-14s %8zu %6.1fms %6.1fms %8.0f\n", k.name.c_str(), k.ms.size(), Percentile(k.ms, 0.5),
                Percentile(k.ms, 0.95), Percentile(k.rows, 0.5));
  }
  std::printf("%-14s %8zu %6.1fms %6.1fms\n", "all", all.size(), Percentile(all, 0.5), Percentile(all, 0.95));
  state.counters["median_ms"] = Percentile(all, 0.5);
  state.counters["p95_ms"] = Percentile(all, 0.95);
  window.reset();
  db.Close();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

BENCHMARK(TypingToResults)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
