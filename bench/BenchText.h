// Generated prose for the benchmarks that write real files: words drawn
// Zipf-like from a made-up vocabulary, sentences that start with a capital
// and end with a full stop or a comma, lines of about 80 characters. Word
// frequencies, line lengths and sentence marks are what the tokenizer and
// the word-count tables see in ordinary text files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BenchRandom.h"

// Appends about `bytes` bytes of text to `text`; returns the number of words
// written.
inline int64_t AppendBenchText(std::string& text, size_t bytes, const std::vector<std::string>& vocab,
                               const BenchZipf& zipf, BenchRng& rng) {
  const size_t end = text.size() + bytes;
  text.reserve(end + 64);
  size_t lineStart = text.size();
  bool sentenceStart = true;
  int64_t words = 0;
  while (text.size() < end) {
    const size_t at = text.size();
    text += vocab[zipf.Draw(rng)];
    ++words;
    if (sentenceStart) text[at] = static_cast<char>(text[at] - 'a' + 'A');
    sentenceStart = rng.Below(12) == 0;
    if (sentenceStart) text += rng.Below(4) == 0 ? "," : ".";
    if (text.size() - lineStart > 80) {
      text += '\n';
      lineStart = text.size();
    } else {
      text += ' ';
    }
  }
  return words;
}
