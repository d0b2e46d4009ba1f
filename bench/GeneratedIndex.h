// A large generated index for the benchmarks: made-up words drawn with
// Zipf-like frequencies, files in folders, each with 20 to 60 distinct
// words plus the words of its name, written straight into a new index made
// by the program's schema script. The files themselves are not written.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/AdoDb.h"
#include "db/Schema.h"
#include "util/Format.h"

#include "BenchRandom.h"

namespace benchindex {

constexpr int kVocabulary = 50000;
constexpr int kFolders = 500;
constexpr int kRowsPerInsert = 400;

using Rng = BenchRng;

// `count` made-up words of one to four syllables, each once.
std::vector<std::string> MakeVocabulary(Rng& rng, int count = kVocabulary) {
  static const char* const kOnsets[] = {"b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z",
                                        "br", "dr", "gl", "kr", "pl", "st", "tr", "sh", "ch", "th", "qu", "x",
                                        "a", "e", "i", "o", "u", "w", "y", "h", "j", "c"};
  static const char* const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ou", "ee", "y"};
  static const char* const kCodas[] = {"", "", "n", "r", "s", "t", "l", "m", "x", "nd", "st"};
  std::set<std::string> seen;
  std::vector<std::string> words;
  words.reserve(count);
  while (static_cast<int>(words.size()) < count) {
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

// Multi-row INSERTs of one table, sent every kRowsPerInsert rows; one
// that does not write takes the rows and drops them.
class Inserter {
 public:
  Inserter(MAdoDb& db, std::string head, bool write = true) : db_(db), head_(std::move(head)), write_(write) {}
  ~Inserter() { Flush(); }
  void Row(const std::string& values) {
    if (!write_) return;
    sql_ += n_ == 0 ? head_ + "(" : ",(";
    sql_ += values;
    sql_ += ')';
    if (++n_ == kRowsPerInsert) Flush();
  }
  void Flush() {
    if (n_ == 0) return;
    if (!db_.Exec_NoRowCt(sql_, Report::kLog)) {
      std::fprintf(stderr, "insert failed: %s\n", db_.LastStatus().message().c_str());
      std::exit(1);
    }
    sql_.clear();
    n_ = 0;
  }

 private:
  MAdoDb& db_;
  std::string head_, sql_;
  bool write_;
  int n_ = 0;
};

struct Index {
  std::vector<std::string> words;
  std::vector<std::string> folders;
  int files = 0;
};

// Draws the index of `files` files and writes it; with `write` false only
// draws it, for a database that an earlier run with the same count filled.
void Generate(MAdoDb& db, Index& ix, int files, bool write = true) {
  Rng rng(20240611);
  ix.words = MakeVocabulary(rng);
  const BenchZipf zipf(kVocabulary);
  const char* const kExts[] = {".txt", ".pdf", ".doc", ".cpp", ".md"};
  std::map<std::string, int> extIds;
  for (const char* e : kExts) {
    int id = 0;
    db.Prep_Set_s(20, e);
    db.QueryOneInt("SELECT ExtID FROM Extension WHERE ExtText=?", id, Report::kSilent);
    extIds[e] = id;
  }
  const int kinds[] = {100, 1000, 302, 100, 100};

  if (write) db.BeginTrans();
  {
    Inserter w(db, "INSERT INTO FtsWord(WordID,WordText) VALUES", write);
    for (int i = 0; i < kVocabulary; ++i) w.Row(StrFormat("%d,'%s'", i + 1, ix.words[i].c_str()));
  }
  {
    Inserter p(db, "INSERT INTO Path(PathID,Path) VALUES", write);
    for (int i = 0; i < kFolders; ++i) {
      ix.folders.push_back(StrFormat("/data/bench/%s/%s-%03d/", ix.words[rng.Below(200)].c_str(),
                                     ix.words[rng.Below(kVocabulary)].c_str(), i));
      p.Row(StrFormat("%d,'%s'", i + 1, ix.folders.back().c_str()));
    }
  }
  std::vector<std::unique_ptr<Inserter>> parts;
  for (const char* c = schema::kPartitionChars; *c; ++c)
    parts.push_back(std::make_unique<Inserter>(
        db, StrFormat("INSERT INTO ftsWordCount_%c(WordID,FileID,UseCt) VALUES", *c), write));
  auto partOf = [&](int wordIndex) -> Inserter& {
    const char p = schema::PartitionOf(ix.words[wordIndex]);
    return *parts[p == '0' ? 26 : p - 'a'];
  };
  Inserter uri(db,
               "INSERT INTO Uri(FileID,PathID,UriExtText,ExtID,SizeBytes,SizeKB,Modified,ModN,IdxWords_SumCt,"
               "IdxWords_Distinct,FtsAppID,ExternalID,ModGen) VALUES",
               write);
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
  if (write) db.CommitTrans();
  ix.files = files;
}


}  // namespace benchindex
