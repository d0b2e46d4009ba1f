// Tokenizers of CString2: single passes over the raw bytes, one table lookup
// per byte.
#include "text/String2.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

using charclass::kTable;

// Separators: bytes that are neither word characters nor the terminator.
inline int SpanSeparators(const char* p, const char* end, uint8_t wordMask) {
  const uint8_t stop = wordMask | charclass::kTerm;
  const char* q = p;
  while (q < end && !(kTable[static_cast<unsigned char>(*q)] & stop)) ++q;
  return static_cast<int>(q - p);
}

inline int SpanWord(const char* p, const char* end, uint8_t wordMask) {
  const char* q = p;
  while (q < end && (kTable[static_cast<unsigned char>(*q)] & wordMask)) ++q;
  return static_cast<int>(q - p);
}

// SpanWord that also gathers the classes it passed, so the caller learns
// whether the run holds a period without looking at it again.
inline int SpanWordClasses(const char* p, const char* end, uint8_t wordMask, uint8_t& seen) {
  const char* q = p;
  uint8_t all = 0;
  while (q < end) {
    const uint8_t cls = kTable[static_cast<unsigned char>(*q)];
    if (!(cls & wordMask)) break;
    all |= cls;
    ++q;
  }
  seen = all;
  return static_cast<int>(q - p);
}

// The offset of the last period in a run, or `none`. Searching the finished
// run once is cheaper than testing every byte while spanning.
inline int LastPeriodIn(const char* p, int n, int none) {
  const void* hit = n > 0 ? memrchr(p, '.', static_cast<size_t>(n)) : nullptr;
  return hit ? static_cast<int>(static_cast<const char*>(hit) - p) : none;
}

inline eSVAL ClassOf(std::string_view s, int pos, uint8_t wordMask, int& lastPeriod) {
  if (pos < 0 || static_cast<size_t>(pos) >= s.size()) return SVAL_TERMINATOR;
  const uint8_t cls = kTable[static_cast<unsigned char>(s[pos])];
  if (cls & wordMask) {
    if (cls & charclass::kPeriod) lastPeriod = pos;
    return SVAL_WORD;
  }
  return (cls & charclass::kTerm) ? SVAL_TERMINATOR : SVAL_SEPARATOR;
}

// Positions are 32-bit: a text beyond 2 GiB is scanned up to there.
inline int LengthOf(const std::string& text) {
  return text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

}  // namespace

CString2::CString2(std::string text) : text_(std::move(text)), valid_(LengthOf(text_)) {}

void CString2::Assign(std::string text) {
  text_ = std::move(text);
  valid_ = LengthOf(text_);
}

void CString2::ClampValidLength() {
  if (valid_ < 0) valid_ = 0;
  if (valid_ > LengthOf(text_)) valid_ = LengthOf(text_);
}

uint8_t CString2::WordMask_Ex2(EGRAM egram, bool crIsWord, bool atSeparates, bool periodSeparates) {
  uint8_t mask = charclass::kAlnum | charclass::kTick;
  if (crIsWord) mask |= charclass::kCR;
  if (egram != EGRAM_AT_SEPARATES && !atSeparates) mask |= charclass::kAt;
  if (!periodSeparates) mask |= charclass::kPeriod;
  return mask;
}

std::string_view CString2::Next(uint8_t wordMask, int minLen, bool& hasPeriod, int& pos,
                                int& len) const {
  hasPeriod = false;
  const int valid = valid_ < 0 ? 0 : std::min(valid_, LengthOf(text_));
  if (pos < 0 || pos >= valid) {
    pos = -1;
    len = 0;
    return {};
  }
  const char* base = text_.data();
  const char* end = base + valid;
  const char* p = base + pos;
  for (;;) {
    p += SpanSeparators(p, end, wordMask);
    if (p >= end) break;
    uint8_t seen = 0;
    const int n = SpanWordClasses(p, end, wordMask, seen);
    if (n >= minLen && n > 0) {
      len = n;
      hasPeriod = (seen & charclass::kPeriod) != 0;
      pos = static_cast<int>(p - base) + n + 1;
      return {p, static_cast<size_t>(n)};
    }
    // A short run, or the terminator inside the valid length: step over it
    // and the byte that ended it.
    p += n + 1;
    if (p >= end) break;
  }
  pos = -1;
  len = 0;
  return {};
}

std::string_view CString2::TokFast(bool& hasPeriod, int& pos, int& len) const {
  return Next(charclass::kFirstPassWord, 2, hasPeriod, pos, len);
}

std::string_view CString2::TokFast_Ex2(bool& hasPeriod, int& pos, int& len, EGRAM egram, bool crIsWord,
                                       bool atSeparates, bool periodSeparates, int minLen) const {
  return Next(WordMask_Ex2(egram, crIsWord, atSeparates, periodSeparates), minLen, hasPeriod, pos, len);
}

int CString2::SpanExc(const char* p, const char* end) {
  return SpanSeparators(p, end, charclass::kFirstPassWord);
}

int CString2::SpanInc(const char* p, const char* end, int& lastPeriod) {
  const int n = SpanWord(p, end, charclass::kFirstPassWord);
  lastPeriod = LastPeriodIn(p, n, lastPeriod);
  return n;
}

int CString2::SpanExc_Ex2(const char* p, const char* end, EGRAM egram, bool crIsWord, bool atSeparates,
                          bool periodSeparates) {
  return SpanSeparators(p, end, WordMask_Ex2(egram, crIsWord, atSeparates, periodSeparates));
}

int CString2::SpanInc_Ex2(const char* p, const char* end, int& lastPeriod, EGRAM egram, bool crIsWord,
                          bool atSeparates, bool periodSeparates) {
  const uint8_t mask = WordMask_Ex2(egram, crIsWord, atSeparates, periodSeparates);
  const int n = SpanWord(p, end, mask);
  if (mask & charclass::kPeriod) lastPeriod = LastPeriodIn(p, n, lastPeriod);
  return n;
}

eSVAL CString2::_Span(std::string_view s, int pos, int& lastPeriod) {
  return ClassOf(s, pos, charclass::kFirstPassWord, lastPeriod);
}

eSVAL CString2::_Span_Ex2(std::string_view s, int pos, int& lastPeriod, EGRAM egram, bool crIsWord,
                          bool atSeparates, bool periodSeparates) {
  return ClassOf(s, pos, WordMask_Ex2(egram, crIsWord, atSeparates, periodSeparates), lastPeriod);
}
