// Writes the generated file tree that bench/scale_bench.sh indexes: N text
// files of about 4.3 KB on average (512 bytes to 8 KB), ten to a folder,
// folders two levels deep (a thousand to a group), with words drawn
// Zipf-like from a vocabulary of 200,000 made-up words. The same seed gives
// the same vocabulary and the same first files at every N, so that a small
// and a large tree share their words and the searches of the benchmark find
// the same kind of rows in both.
//
//   scale_tree DIR N
//
// Writes DIR/tree/... and DIR/queries.txt: one "class<TAB>argument" line
// per search the benchmark times, the words chosen by rank so that the
// rare ones stay rare and the frequent ones frequent at any size.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRandom.h"
#include "BenchText.h"
#include "GeneratedIndex.h"

namespace {

constexpr int kScaleVocabulary = 200000;
constexpr int kFilesPerFolder = 10;
constexpr int kFoldersPerGroup = 1000;

void MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "scale_tree: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(1);
  }
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "scale_tree: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: scale_tree DIR N\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int files = std::atoi(argv[2]);
  BenchRng rng(20261213);
  const std::vector<std::string> vocab = benchindex::MakeVocabulary(rng, kScaleVocabulary);
  const BenchZipf zipf(kScaleVocabulary);

  MakeDir(dir);
  MakeDir(dir + "/tree");
  std::string text, folder;
  long long bytes = 0;
  for (int i = 0; i < files; ++i) {
    const int f = i / kFilesPerFolder;
    if (i % kFilesPerFolder == 0) {
      const std::string group = StrFormat("%s/tree/g%03d", dir.c_str(), f / kFoldersPerGroup);
      if (f % kFoldersPerGroup == 0) MakeDir(group);
      folder = StrFormat("%s/%s-%06d", group.c_str(), vocab[rng.Below(2000)].c_str(), f);
      MakeDir(folder);
    }
    const size_t size = 512 + static_cast<size_t>(rng.Below(7681));
    text.clear();
    AppendBenchText(text, size, vocab, zipf, rng);
    bytes += static_cast<long long>(text.size());
    // Names of two words, the first Zipf-drawn, so name patterns find
    // some files often and others rarely.
    const int w1 = zipf.Draw(rng), w2 = rng.Below(kScaleVocabulary);
    WriteFile(StrFormat("%s/%s-%s-%07d.txt", folder.c_str(), vocab[w1].c_str(), vocab[w2].c_str(), i), text);
  }

  // Ranks: 4 is in most files, 150,000 in about three per 10,000 files;
  // 500 and 1,000 are in about 8 and 4 per cent, so both are in about four
  // per thousand; "3 8" as a phrase is in most files.
  const std::string rare = vocab[150000], frequent = vocab[4];
  const std::string prefix = vocab[700].substr(0, 4);
  FILE* q = std::fopen((dir + "/queries.txt").c_str(), "w");
  if (!q) return 1;
  std::fprintf(q, "rare word\t%s\n", rare.c_str());
  std::fprintf(q, "frequent word\t%s\n", frequent.c_str());
  std::fprintf(q, "two words\t%s %s\n", vocab[500].c_str(), vocab[1000].c_str());
  std::fprintf(q, "phrase\t\"%s %s\"\n", vocab[3].c_str(), vocab[8].c_str());
  std::fprintf(q, "wildcard\t%s*\n", prefix.c_str());
  std::fprintf(q, "name pattern\t*%s*\n", vocab[60].c_str());
  std::fclose(q);
  std::printf("%d files, %d folders, %.1f MB\n", files, (files + kFilesPerFolder - 1) / kFilesPerFolder,
              static_cast<double>(bytes) / (1024.0 * 1024.0));
  return 0;
}
