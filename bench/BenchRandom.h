// The benchmarks' random numbers: a small xorshift generator, so that every
// run of a benchmark builds the same files and words from the same seed, and
// a Zipf-like draw of word ranks, so that a few words are frequent and most
// are rare, as in real text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class BenchRng {
 public:
  explicit BenchRng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // A number in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

 private:
  uint64_t s_;
};

// Rank r of n is drawn with a weight of 1/(r+1).
class BenchZipf {
 public:
  explicit BenchZipf(int n) : cumulative_(n) {
    double sum = 0;
    for (int r = 0; r < n; ++r) cumulative_[r] = sum += 1.0 / (r + 1);
  }
  int Draw(BenchRng& rng) const {
    const double x = rng.Unit() * cumulative_.back();
    return static_cast<int>(std::lower_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};
