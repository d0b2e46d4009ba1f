// Indexing throughput: 20,000 generated text files (1 to 20 KB, words drawn
// with Zipf-like frequencies from a vocabulary of 50,000 made-up words) are
// indexed into a new SQLite index through the indexer and its write buffer,
// the way the folder walk drives it; then 5% of the files are changed and the
// folders are walked again, indexing the changed files by difference.
// Prints files/s and MB/s of both passes and the index size per indexed word
// occurrence. LOOKWISE_BENCH_FILES sets another file count.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "database/DbConnection.h"
#include "db/SchemaScript.h"
#include "db/AdoDb.h"
#include "fulltext/FileInfoBuffer.h"
#include "fulltext/FullTextIndexer.h"
#include "util/FileTimeConvert.h"
#include "util/Format.h"

#include "BenchText.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The same size is given to BenchZipf below, so every drawn rank is an index into the vocabulary.
constexpr int kVocabulary = 50000;
// A file count from LOOKWISE_BENCH_FILES below 200 is raised to 200.
constexpr int kFilesPerFolder = 200;
constexpr int kChangeEvery = 20;  // 5% of the files change

using Rng = BenchRng;

// Made-up words of one to four syllables, each once.
std::vector<std::string> MakeVocabulary(Rng& rng) {
  static const char* const kOnsets[] = {"b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z",
                                        "br", "dr", "gl", "kr", "pl", "st", "tr", "sh", "ch", "th", "qu", "x"};
  static const char* const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ou", "ea", "y"};
  static const char* const kCodas[] = {"", "", "", "n", "r", "s", "t", "m", "x", "ck", "nd", "rk"};
  std::set<std::string> seen;
  std::vector<std::string> words;
  words.reserve(kVocabulary);
  while (static_cast<int>(words.size()) < kVocabulary) {
    std::string w;
    const int syllables = 1 + rng.Below(4);
    for (int s = 0; s < syllables; ++s) {
      w += kOnsets[rng.Below(std::size(kOnsets))];
      w += kVowels[rng.Below(std::size(kVowels))];
    }
    // One coda ends the whole word; a result under three characters, or one already drawn, is
    // drawn again until kVocabulary distinct words exist.
    w += kCodas[rng.Below(std::size(kCodas))];
    if (w.size() >= 3 && seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// What both passes share: folders and their Path ids at the same index, and running totals of
// words and bytes on disk that the rewrite updates.
struct Bench {
  std::string dir;       // the temporary folder
  std::vector<std::string> folders;
  std::vector<int> pathIds;
  std::vector<std::string> vocab;
  int files = 20000;
  int64_t occurrences = 0;  // words written into the files now on disk
  int64_t bytes = 0;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// SizeKB rounds down, except that a file of 2 to 1023 bytes counts as 1 KB: 500 bytes gives 0,
// raised to 1; a file of 0 or 1 byte stays at 0.
CFileInfo InfoOf(const std::string& path, const struct stat& st, int kind) {
  CFileInfo info;
  info.SizeBytes = static_cast<int>(st.st_size);
  info.SizeKB = static_cast<int>(st.st_size / 1024);
  if (info.SizeKB == 0 && st.st_size >= 2) info.SizeKB = 1;
  // Pass 2 compares this time and the size with the stored row to find changed files.
  info.ModN = CFileTimeConvert::ToFT(st.st_mtim);
  info.FtsAppID = kind;
  return info;
}

// The indexer's five accumulators.
std::string Durations(const CFullTextIndexer& x) {
  return StrFormat("load %.0f, tokenize %.0f, cache words %.0f, clean %.0f, write %.0f", x.GetDurFileLoad(),
                   x.GetDurFileTokenize(), x.GetDurCacheWords(), x.GetDurCleanWords(), x.GetDurWriteWords());
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of this process (user and system), so that the figures
// mean something on a busy machine too.
double CpuSeconds() {
  // Seconds and microseconds are added separately: 1 s 700000 µs user and 0 s 400000 µs system
  // give 1 + 1.1 = 2.1 s.
  rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The benchmark library's own time spans the whole loop body, the sleep and the rewrite included;
// the printed figures come from the clocks around each pass.
void IndexAndReindex(benchmark::State& state) {
  Bench b;
  if (const char* n = std::getenv("LOOKWISE_BENCH_FILES")) b.files = std::max(kFilesPerFolder, std::atoi(n));
  char tmpl[] = "/tmp/lw-indexer-bench.XXXXXX";
  // mkdtemp fills in the XXXXXX in place and makes the folder.
  b.dir = mkdtemp(tmpl);
  b.dir += "/";
  // Fixed seed: every run writes the same vocabulary and the same texts.
  Rng rng(20261213);
  b.vocab = MakeVocabulary(rng);
  const BenchZipf zipf(kVocabulary);

  // The files.
  std::vector<std::string> texts(b.files);
  for (int i = 0; i < b.files; ++i) {
    // A new folder begins at every 200th file: file 450 goes to folder002 as note00450.txt.
    if (i % kFilesPerFolder == 0) {
      b.folders.push_back(StrFormat("%sdocs/folder%03d/", b.dir.c_str(), i / kFilesPerFolder));
      fs::create_directories(b.folders.back());
    }
    // At least 1 KB plus 0 to 19,456 bytes; AppendBenchText stops only after the word that reaches
    // the size, so a file may run a little over.
    const size_t size = 1024 + static_cast<size_t>(rng.Below(19 * 1024 + 1));
    b.occurrences += AppendBenchText(texts[i], size, b.vocab, zipf, rng);
    // `texts` keeps each file's text so the rewrite can keep its first half.
    WriteFile(b.folders.back() + StrFormat("note%05d.txt", i), texts[i]);
    b.bytes += static_cast<int64_t>(texts[i].size());
  }

  // A new index with the folders' Path rows, as the walk would add them.
  const std::string dbFile = b.dir + "LwFs40.sdf";
  MAdoDb db;
  if (!db.OpenConn(CDbConnection::DefaultConnString(CDbConnection::kDefaultProvider, dbFile)) ||
      !schemascript::CreateIfEmpty(db).ok()) {
    state.SkipWithError(("no index database: " + db.LastStatus().message()).c_str());
    return;
  }
  // Path rows are added one by one, so pathIds[f] is the id of folders[f].
  for (const std::string& folder : b.folders) {
    db.Prep_Set_s(255, folder);
    db.Exec_NoRowCt("INSERT INTO Path(Path)VALUES(?)");
    int id = 0;
    db.QueryIdentity(id);
    b.pathIds.push_back(id);
  }
  int extId = 0;
  db.QueryOneInt("SELECT ExtID FROM Extension WHERE ExtText='.txt'", extId);

  CFullTextIndexer indexer;
  // Prepared as the walk prepares it: buffers allocated, the extension and noise-word tables
  // loaded, and the reader kind of .txt fetched once for all files.
  indexer.Init(&db, nullptr);
  indexer.GetIo().AllocAll();
  indexer.BufferFullTextExts(false);
  indexer.BufferNoiseWords();
  int maxKb = 0;
  const int kind = indexer.GetFtsAppId(".txt", maxKb);

  double pass1 = 0, pass2 = 0, walk2Files = 0, cpu1 = 0, cpu2 = 0;
  int64_t pass1Bytes = 0;
  std::string durations1, durations2;
  int changedFiles = 0;
  int64_t changedBytes = 0;
  for (auto _ : state) {
    // Pass 1: every file is new.
    const auto start1 = Clock::now();
    const double cpuStart1 = CpuSeconds();
    int inserted = 0;
    for (int i = 0; i < b.files; ++i) {
      const int f = i / kFilesPerFolder;
      CFileObject file;
      file.folder = b.folders[f];
      file.name = StrFormat("note%05d.txt", i);
      file.ext = ".txt";
      file.ExtID = extId;
      file.PathID = b.pathIds[f];
      struct stat st {};
      stat(file.FullPath().c_str(), &st);
      CFileInfo info = InfoOf(file.FullPath(), st, kind);
      bool opened = false;
      // No file-info buffer is passed in pass 1.
      indexer.FullTextIndex(file, info, inserted, nullptr, opened, false);
    }
    // The open recordsets are closed before the clock stops, so closing them counts in the pass.
    indexer.GetIo().CloseAllRs();
    pass1 = Seconds(start1);
    cpu1 = CpuSeconds() - cpuStart1;
    pass1Bytes = b.bytes;
    durations1 = Durations(indexer);
    // Reset so that pass 2's durations leave out pass 1.
    indexer.ResetDurations();

    // 5% of the files change: the second half of each is written anew.
    sleep(1);  // a new last-write time even on coarse clocks
    // Files 0, 20, 40 and so on change: 1,000 of 20,000.
    for (int i = 0; i < b.files; i += kChangeEvery) {
      std::string& t = texts[i];
      b.bytes -= static_cast<int64_t>(t.size());
      // Cut at the first blank past the middle: a 10,000-byte text whose blank is at 5,003 keeps
      // 5,004 bytes with that blank, then 1,024 to 11,263 bytes of new text follow.
      size_t cut = t.find(' ', t.size() / 2);
      if (cut == std::string::npos) cut = t.size();
      // The words of the part kept are still counted once in occurrences.
      int64_t dropped = 0;
      for (size_t p = cut; p < t.size(); ++p)
        if (t[p] == ' ' || t[p] == '\n') ++dropped;
      b.occurrences -= dropped;
      t.resize(cut + 1);
      b.occurrences += AppendBenchText(t, 1024 + static_cast<size_t>(rng.Below(10 * 1024)), b.vocab, zipf, rng);
      WriteFile(b.folders[i / kFilesPerFolder] + StrFormat("note%05d.txt", i), t);
      b.bytes += static_cast<int64_t>(t.size());
    }

    // Pass 2: the walk compares every file with its stored row and indexes
    // the changed ones by difference.
    const auto start2 = Clock::now();
    const double cpuStart2 = CpuSeconds();
    // Walks as the program does: each folder's stored rows are buffered, each file on disk is
    // looked up in them, and each file handled is removed from the buffer.
    CFileInfoBuffer buffer(&db);
    for (size_t f = 0; f < b.folders.size(); ++f) {
      buffer.BufferFilesAtPath(b.folders[f], "", b.pathIds[f]);
      for (const auto& entry : fs::directory_iterator(b.folders[f])) {
        ++walk2Files;
        CFileObject file;
        file.folder = b.folders[f];
        file.name = entry.path().filename().string();
        file.ext = ".txt";
        file.ExtID = extId;
        file.PathID = b.pathIds[f];
        struct stat st {};
        stat(file.FullPath().c_str(), &st);
        CFileInfo info = InfoOf(file.FullPath(), st, kind);
        const CFileInfo* stored = buffer.GetFileInfo(file.name, 0);
        // A file with no stored row is skipped too, since this walk adds no files.
        if (!stored || (stored->SizeBytes == info.SizeBytes && stored->ModN == info.ModN)) {
          buffer.RemoveFileInfo(file.name, 0, false);
          continue;
        }
        // Copied so that the stored values compared below are the ones from before this indexing.
        const CFileInfo old = *stored;
        info.FileID = old.FileID;
        ++changedFiles;
        changedBytes += st.st_size;
        // The file's stored word counts are cached before indexing so the indexer can write only
        // the difference.
        indexer.CacheWordsForFile(info.FileID);
        bool opened = false;
        indexer.FullTextIndex(file, info, inserted, &buffer, opened, false);
        std::string set;
        // Only changed sizes go into the UPDATE, plus the new time, ModGen one higher and the new
        // word totals; each part starts with a comma, and set.c_str() + 1 skips the first.
        if (info.SizeBytes != old.SizeBytes) set += StrFormat(",SizeBytes=%d", info.SizeBytes);
        if (info.SizeKB != old.SizeKB) set += StrFormat(",SizeKB=%d", info.SizeKB);
        set += StrFormat(",Modified='%s',ModN=%lld", CFileTimeConvert::FromFT(info.ModN).c_str(),
                         static_cast<long long>(info.ModN));
        set += StrFormat(",ModGen=%d", old.ModGen + 1);
        set += StrFormat(",IdxWords_SumCt=%d,IdxWords_Distinct=%d", info.IdxWords_SumCt, info.IdxWords_Distinct);
        indexer.GetIo().Auto_Uri(StrFormat("UPDATE Uri SET %s WHERE FileID=%d", set.c_str() + 1, info.FileID),
                                 nullptr);
        // Removed so the buffer keeps only the stored rows this folder's walk has not reached yet.
        buffer.RemoveFileInfo(file.name, 0, false);
      }
    }
    indexer.GetIo().CloseAllRs();
    pass2 = Seconds(start2);
    cpu2 = CpuSeconds() - cpuStart2;
    durations2 = Durations(indexer);
  }

  // Checkpointing and truncating the WAL first puts its pages into the main file before its size
  // is taken.
  db.Exec_NoRowCt("PRAGMA wal_checkpoint(TRUNCATE)", Report::kSilent);
  double sizeKb = 0;
  db.GetDbSize_d(sizeKb);
  int countRows = 0;
  // The 27 word-count partitions, a to z and 0.
  for (const char* p = "abcdefghijklmnopqrstuvwxyz0"; *p; ++p)
    countRows += db.QueryRowCt(StrFormat("ftsWordCount_%c", *p));
  const double mb = 1024.0 * 1024.0;
  const double dbBytes = sizeKb * 1024.0;
  std::printf("\nIndexer, %d files of 1-20 KB, %d-word vocabulary, SQLite index\n", b.files, kVocabulary);
  std::printf("  pass 1, all new:     %7.1f s wall %7.1f s cpu  %6.0f files/s  %6.2f MB/s  (per cpu second: %6.0f files, "
              "%6.2f MB)\n",
              pass1, cpu1, b.files / pass1, pass1Bytes / mb / pass1, b.files / cpu1, pass1Bytes / mb / cpu1);
  // Files per second walked counts every file listed in pass 2; the changed figures count only the
  // reindexed ones, over the same time.
  std::printf("  pass 2, 5%% changed: %7.1f s wall %7.1f s cpu  %6.0f files/s walked; %d changed: %5.0f files/s  "
              "%6.2f MB/s  (per cpu second: %5.0f files, %6.2f MB)\n",
              pass2, cpu2, walk2Files / pass2, changedFiles, changedFiles / pass2, changedBytes / mb / pass2,
              changedFiles / cpu2, changedBytes / mb / cpu2);
  // Example: a 300 MB index over 40,000,000 occurrences gives 314,572,800 / 40,000,000 ≈ 7.86
  // bytes per occurrence.
  std::printf("  index: %.1f MB, %d word-count rows, %.2f bytes per word occurrence (%lld occurrences)\n",
              dbBytes / mb, countRows, dbBytes / static_cast<double>(b.occurrences),
              static_cast<long long>(b.occurrences));
  std::printf("  pass 1 durations (ms): %s\n  pass 2 durations (ms): %s\n", durations1.c_str(), durations2.c_str());
  // The same figures as counters, for the benchmark library's own output.
  state.counters["pass1_files_per_s"] = b.files / pass1;
  state.counters["pass2_changed_files_per_s"] = changedFiles / pass2;
  state.counters["bytes_per_occurrence"] = dbBytes / static_cast<double>(b.occurrences);

  db.Close();
  std::error_code ec;
  fs::remove_all(b.dir, ec);
}
// One iteration only: both passes change the files and the index, so a second iteration would not
// start from the same state.
BENCHMARK(IndexAndReindex)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();
