// Word trimming and normalising shared by indexing and searching.
#include "text/WordCleaner.h"

#include "text/CharClass.h"
#include "text/NoiseWords.h"
#include "util/Format.h"

namespace {

constexpr char kTick92 = static_cast<char>(charclass::kTick92);
constexpr char kBacktick = static_cast<char>(charclass::kBacktick);

bool IsFrontTrim(char c) { return c == '\'' || c == ',' || c == kBacktick || c == kTick92; }

bool IsBackTrim(char c) {
  return c == '\'' || c == ',' || c == '.' || c == '@' || c == kBacktick || c == kTick92;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

CWordCleaner::CWordCleaner() : ticks_(StrFormat("%c%c", kBacktick, kTick92)) {}

bool CWordCleaner::FrontIsClean(bool& changed, std::string& word) const {
  if (word.size() <= 1 || !IsFrontTrim(word.front())) return true;
  word.erase(0, 1);
  changed = true;
  return word.size() < 2;
}

bool CWordCleaner::BackIsClean(bool& changed, std::string& word) const {
  if (word.size() <= 1 || !IsBackTrim(word.back())) return true;
  word.pop_back();
  changed = true;
  return word.size() < 2;
}

bool CWordCleaner::Clean2(bool& changed, std::string& word, const CMapStrToInt_StaticCache* noise,
                          bool fixTicks) const {
  changed = false;
  while (!FrontIsClean(changed, word)) {
  }
  while (!BackIsClean(changed, word)) {
  }
  if (changed && word.size() < 2) return false;
  if (fixTicks && FixTicks(word)) {
    changed = true;
    if (word.size() < 2) return false;
  }
  if (noise && noise->IsNoiseWord(word)) return false;
  return true;
}

bool CWordCleaner::BackIsClean_UISearch(std::string& word) const {
  if (word.empty() || word.back() != ':') return true;
  word.pop_back();
  return false;
}

bool CWordCleaner::FixTicks(std::string& word) const {
  size_t at = word.find_first_of(ticks_);
  if (at == std::string::npos) return false;
  for (; at < word.size(); ++at) {
    if (word[at] == kBacktick || word[at] == kTick92) word[at] = '\'';
  }
  return true;
}

bool CWordCleaner::TrimLeadPeriods(std::string& word) const {
  size_t n = 0;
  while (n < word.size() && word[n] == '.') ++n;
  // One period directly before a digit is a decimal point: ".5" stays.
  if (n > 0 && n < word.size() && IsDigit(word[n])) --n;
  word.erase(0, n);
  return word.size() > 1;
}

bool CWordCleaner::TrimTrailPeriods(std::string& word) const {
  while (word.size() > 1 && word.back() == '.') word.pop_back();
  return word.size() > 1;
}

bool CWordCleaner::TrimPeriods(std::string& word, std::string& prefix) const {
  prefix.clear();
  if (!word.empty() && word.front() == '.' && !TrimLeadPeriods(word)) return false;
  // Trailing periods go before the word is cut at a pair of periods, so that
  // a word before an ellipsis ("wait...") is kept rather than cut off.
  if (!TrimTrailPeriods(word)) return false;
  const size_t pair = word.size() > 1 ? word.find("..", 1) : std::string::npos;
  if (pair != std::string::npos) {
    // "wait...then": "wait" is a word of its own, the rest goes on.
    if (pair >= 2 && pair <= 39) prefix.assign(word, 0, pair);
    word.erase(0, pair);
    if (!TrimLeadPeriods(word)) {
      prefix.clear();
      return false;
    }
  }
  if (!TrimTrailPeriods(word)) {
    prefix.clear();
    return false;
  }
  return true;
}
