// The benchmarks' random numbers: a small xorshift generator, so that every
// run of a benchmark builds the same files and words from the same seed.
#pragma once

#include <cstdint>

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
