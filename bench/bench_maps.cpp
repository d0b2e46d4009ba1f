// Word maps on the indexer's hot path: counting the words of a file into a
// per-file map and resolving them through the large word-id cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "util/Maps.h"

namespace {

// Returns `total` names "word0" to "word<distinct-1>", chosen by a linear congruential step from a
// fixed seed, so every run gets the same list; the bits above the lowest eight pick the name.
std::vector<std::string> Words(int distinct, int total) {
  std::vector<std::string> words;
  words.reserve(total);
  unsigned x = 12345;
  for (int i = 0; i < total; ++i) {
    x = x * 1103515245u + 12345u;
    words.push_back("word" + std::to_string((x >> 8) % distinct));
  }
  return words;
}

void CountWordsOfAFile(benchmark::State& state) {
  // Example: an argument of 10000 gives 10,000 words over 2,500 names, about four uses of each.
  const std::vector<std::string> words = Words(static_cast<int>(state.range(0)) / 4, state.range(0));
  CMapStrToInt counts(30011);
  for (auto _ : state) {
    // Emptied at the start of each iteration, so every pass counts one file from an empty map.
    counts.RemoveAll();
    for (const std::string& w : words) counts[w] += 1;
    benchmark::DoNotOptimize(counts.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(CountWordsOfAFile)->Arg(10000)->Arg(100000);

void LookupInWordIdCache(benchmark::State& state) {
  CMapStrToInt cache(1318699);
  const std::vector<std::string> known = Words(500000, 500000);
  for (size_t i = 0; i < known.size(); ++i) cache.SetAt(known[i], static_cast<int>(i));
  // The asked words come from a wider range of names than the known ones, so some lookups miss.
  const std::vector<std::string> asked = Words(600000, 100000);
  for (auto _ : state) {
    int hits = 0;
    for (const std::string& w : asked) hits += cache.Contains(w);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * asked.size());
}
BENCHMARK(LookupInWordIdCache);

void WalkInMapOrder(benchmark::State& state) {
  CMapStrToInt counts(15013);
  for (const std::string& w : Words(20000, 20000)) counts[w] += 1;
  for (auto _ : state) {
    long sum = 0;
    // Both key and value go into the sum so that the walk has a result that cannot be dropped.
    for (auto [word, count] : counts) sum += count + static_cast<long>(word.size());
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(WalkInMapOrder);

}  // namespace

BENCHMARK_MAIN();
