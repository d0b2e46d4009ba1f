// Tokenizer throughput: MB/s of realistic English text counted into a word
// map as the indexer does it, the bare first-pass scan, and file-name and
// folder words per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "text/String2.h"
#include "text/Tokenizer.h"
#include "util/Maps.h"

namespace {

// Common words, most frequent first; the tail of the vocabulary is made of
// generated words so that a large text has a realistic number of distinct
// words (tens of thousands) with a Zipf-like frequency.
const char* const kCommon[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by",
    "on", "not", "he", "I", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an",
    "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been",
    "if", "more", "when", "will", "would", "who", "so", "no", "report", "budget", "system", "file",
    "index", "search", "between", "through", "company", "market", "project", "quarter", "revenue",
    "customer", "meeting", "schedule", "analysis", "results", "network", "server", "database",
    "document", "version", "release", "update", "security", "contract", "payment", "invoice",
    "department", "management", "development", "performance", "information", "government",
    "children", "education", "history", "language", "question", "problem", "important", "different",
    "following", "without", "another", "because", "however", "although", "therefore", "don't",
    "it's", "can't", "won't", "I'm", "they're", "O'Brien", "e-mail", "well-known", "Mr.", "Dr.", "U.S.",
};
const char* const kOdd[] = {
    "3.14", "v2.0.1", "ann.lee@example.com", "www.quenwick.com", "1,024", "(see", "below)", "\"quoted\"",
    "it\xE2\x80\x99s", "caf\xC3\xA9", "x++", "--", "...", "12:30", "$4.99", "#42", "C:\\Data\\Old",
};

std::string MakeWord(std::mt19937& rng) {
  static const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
  std::geometric_distribution<int> extra(0.25);
  std::discrete_distribution<int> letter({12, 9, 8, 7.5, 7, 6.7, 6.3, 6, 4.3, 4, 2.8, 2.8, 2.4, 2.4, 2.2, 2,
                                          1.9, 1.9, 1.5, 1, 0.8, 0.15, 0.15, 0.1, 0.07, 0.07});
  const int n = 3 + extra(rng);
  std::string w;
  for (int i = 0; i < n; ++i) w += kLetters[letter(rng)];
  return w;
}

std::string MakeText(size_t bytes) {
  std::mt19937 rng(20240531);
  std::vector<std::string> vocabulary(std::begin(kCommon), std::end(kCommon));
  while (vocabulary.size() < 40000) vocabulary.push_back(MakeWord(rng));
  // Zipf: the k-th word is chosen with weight 1/k.
  std::vector<double> weights(vocabulary.size());
  for (size_t k = 0; k < weights.size(); ++k) weights[k] = 1.0 / static_cast<double>(k + 1);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::uniform_int_distribution<int> sentenceLength(5, 25);
  std::uniform_int_distribution<int> percent(0, 99);

  std::string text;
  text.reserve(bytes + 256);
  while (text.size() < bytes) {
    const int n = sentenceLength(rng);
    for (int i = 0; i < n; ++i) {
      std::string w = percent(rng) < 2 ? kOdd[percent(rng) % std::size(kOdd)] : vocabulary[pick(rng)];
      if (i == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
      text += w;
      if (i + 1 < n) text += percent(rng) < 8 ? ", " : " ";
    }
    text += percent(rng) < 85 ? ". " : (percent(rng) < 50 ? "? " : "...\r\n");
    if (percent(rng) < 15) text += "\r\n\r\n";
  }
  return text;
}

const std::string& Text(size_t megabytes) {
  static std::string cache;
  static size_t cachedMb = 0;
  if (cachedMb != megabytes) {
    cache = MakeText(megabytes << 20);
    cachedMb = megabytes;
  }
  return cache;
}

void SetRate(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// What the indexer does per file: both passes into a map sized for a large
// file (200,003 buckets).
void FileTokenize(benchmark::State& state) {
  const std::string& text = Text(static_cast<size_t>(state.range(0)));
  CTextTokenizer tokenizer;
  CMapStrToInt words(200003);
  CString2 s;
  size_t distinct = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.Assign(text);
    words.RemoveAll();
    state.ResumeTiming();
    tokenizer.TokenizeText(s, words);
    distinct = static_cast<size_t>(words.GetCount());
  }
  state.counters["words"] = static_cast<double>(distinct);
  SetRate(state, text.size());
}
BENCHMARK(FileTokenize)->Arg(4)->Arg(100)->Unit(benchmark::kMillisecond);

// The first-pass scan alone, without counting.
void TokFastScan(benchmark::State& state) {
  const std::string& text = Text(static_cast<size_t>(state.range(0)));
  CString2 s(text);
  for (auto _ : state) {
    bool hasPeriod = false;
    int pos = 0;
    int len = 0;
    size_t tokens = 0;
    for (;;) {
      std::string_view t = s.TokFast(hasPeriod, pos, len);
      if (pos < 0) break;
      benchmark::DoNotOptimize(t.data());
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  SetRate(state, text.size());
}
BENCHMARK(TokFastScan)->Arg(4)->Unit(benchmark::kMillisecond);

// Name and folder words of a file, as counted for every file on disk.
void NameAndPathWords(benchmark::State& state) {
  CTextTokenizer tokenizer;
  CMapStrToInt words(31);
  const std::string path = "/home/ann/Documents/Projects/Quarterly Reports 2023/Final_Drafts/";
  const std::string name = "Budget Review Q3 (revised) - final.v2.docx";
  for (auto _ : state) {
    words.RemoveAll();
    tokenizer.TokenizeFileName(name, ".docx", words);
    tokenizer.TokenizePath(path, words);
    benchmark::DoNotOptimize(words.GetCount());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(NameAndPathWords);

}  // namespace

BENCHMARK_MAIN();
