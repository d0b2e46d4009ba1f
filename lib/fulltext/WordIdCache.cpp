// The two-generation word-id cache.
#include "fulltext/WordIdCache.h"

#include <algorithm>

namespace {

// A prime bucket count near the generation's size keeps chains short.
uint32_t BucketsFor(int entries) {
  auto isPrime = [](uint32_t n) {
    if (n < 2) return false;
    for (uint32_t d = 2; d * d <= n; ++d)
      if (n % d == 0) return false;
    return true;
  };
  uint32_t n = static_cast<uint32_t>(std::max(entries, 2)) | 1u;
  while (!isPrime(n)) n += 2;
  return n;
}

}  // namespace

int WordIdCache::DefaultGeneration() {
  // util::HashMap keeps its nodes in blocks of 16, 32, 64... nodes; whole
  // blocks hold 16 * (2^k - 1) of them.
  const size_t allowed = kMemoryBudget / 2 / kBytesPerEntry;
  size_t whole = 0;
  for (size_t block = 16; whole + block <= allowed; block *= 2) whole += block;
  return static_cast<int>(whole);
}

WordIdCache::WordIdCache(int generation) : generation_(std::max(generation, 1)) {
  const uint32_t buckets = BucketsFor(generation_);
  young_.InitHashTable(buckets, false);
  old_.InitHashTable(buckets, false);
}

bool WordIdCache::Lookup(std::string_view word, int& id) {
  if (young_.Lookup(word, id)) return true;
  if (!old_.Lookup(word, id)) return false;
  old_.RemoveKey(word);
  Add(word, id);
  return true;
}

void WordIdCache::Set(std::string_view word, int id) {
  if (int* held = young_.Find(word)) {
    *held = id;
    return;
  }
  old_.RemoveKey(word);
  Add(word, id);
}

void WordIdCache::Add(std::string_view word, int id) {
  if (young_.GetCount() >= generation_) {
    if (old_.GetCount() > 0) dropped_ = true;
    // The old generation's memory goes; the young one's becomes the old.
    old_ = std::move(young_);
    young_.RemoveAll();
  }
  young_.SetAt(word, id);
}

void WordIdCache::Clear() {
  young_.RemoveAll();
  old_.RemoveAll();
}
