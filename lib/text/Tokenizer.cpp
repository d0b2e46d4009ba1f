// Two-pass tokenizing of text and the words of names and paths.
#include "text/Tokenizer.h"

#include <array>
#include <algorithm>
#include <cstring>

#include "text/CharClass.h"
#include "text/UnicodeWords.h"

namespace {

// The listed signs, and every byte above 0x7F but 0x92 (the narrowed right
// single quotation mark), as in text: a name's word never holds a part of a
// multi-byte character.
constexpr std::array<bool, 256> MakeNameSeparators() {
  std::array<bool, 256> t{};
  for (char c : tokenize::kNameSeparators) t[static_cast<unsigned char>(c)] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = c != charclass::kTick92;
  return t;
}
constexpr std::array<bool, 256> kNameSeparatorTable = MakeNameSeparators();

// Adds `weight` to the lower-cased word. The word is at most 39 bytes, so
// lower-casing happens on the stack and the map copies the key only when
// the word is new.
inline void AddWord(std::string_view word, int weight, CMapStrToInt& words) {
  char lower[tokenize::kMaxWordLength];
  const size_t n = word.size();
  for (size_t i = 0; i < n; ++i) lower[i] = charclass::ToLower(word[i]);
  words[std::string_view(lower, n)] += weight;
}

inline bool IsCountable(size_t length) {
  return length >= 2 && length <= static_cast<size_t>(tokenize::kMaxWordLength);
}

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void TrimWhite(std::string& s) {
  size_t end = s.size();
  while (end > 0 && IsWhite(s[end - 1])) --end;
  size_t start = 0;
  while (start < end && IsWhite(s[start])) ++start;
  s.erase(end);
  s.erase(0, start);
}

}  // namespace

namespace tokenize {

bool IsNameSeparator(char c) { return kNameSeparatorTable[static_cast<unsigned char>(c)]; }

size_t NarrowApostrophes(std::string& text, size_t limit) {
  if (limit > text.size()) limit = text.size();
  char* const base = text.data();
  const char* e2 = static_cast<const char*>(std::memchr(base, '\xE2', limit));
  const char* b92 = static_cast<const char*>(std::memchr(base, '\x92', limit));
  if (!e2 && !b92) return limit;
  const char* first = !e2 ? b92 : !b92 ? e2 : std::min(e2, b92);
  // Compact the range in place from the first hit on.
  size_t out = static_cast<size_t>(first - base);
  size_t in = out;
  while (in < limit) {
    const unsigned char c = static_cast<unsigned char>(base[in]);
    if (c == 0xE2 && in + 2 < limit && base[in + 1] == '\x80' && base[in + 2] == '\x99') {
      base[out++] = static_cast<char>(charclass::kTick92);
      in += 3;
    } else if (c == 0x92 && out > 0 && static_cast<unsigned char>(base[out - 1]) >= 0x80 &&
               static_cast<unsigned char>(base[out - 1]) != charclass::kTick92) {
      // A 0x92 that continues a multi-byte character (Cyrillic "В" is D0 92)
      // is no apostrophe: it becomes a separator like the rest of the
      // character, so no word ever holds half a character.
      base[out++] = '\x80';
      in++;
    } else {
      base[out++] = base[in++];
    }
  }
  const size_t removed = limit - out;
  if (removed) text.erase(out, removed);
  return out;
}

void LowerAscii(std::string& text) {
  for (char& c : text) c = charclass::ToLower(c);
}

}  // namespace tokenize

CTextTokenizer::CTextTokenizer() = default;

CTextTokenizer::~CTextTokenizer() = default;

void CTextTokenizer::SetUnicodeWords(bool on) {
  if (!on)
    unicode_.reset();
  else if (!unicode_)
    unicode_ = std::make_unique<CUnicodeWords>();
}

// A run is what lies between ASCII bytes that the first pass separates at;
// a run holding a non-ASCII byte moves whole to unicodeRuns_ and is blanked
// in ascii_. False (and nothing copied) when the text is all ASCII.
bool CTextTokenizer::SplitOffUnicodeRuns(const CString2& text) {
  const std::string& s = text.str();
  const size_t n = static_cast<size_t>(text.ValidLength());
  if (std::none_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), [](char c) { return c & 0x80; }))
    return false;
  std::string& a = ascii_.str();
  a.assign(s, 0, n);
  unicodeRuns_.clear();
  auto separates = [](char c) { return !(c & 0x80) && !(charclass::Of(static_cast<unsigned char>(c)) & charclass::kFirstPassWord); };
  size_t i = 0;
  while (i < n) {
    while (i < n && separates(a[i])) ++i;
    const size_t start = i;
    bool high = false;
    for (; i < n && !separates(a[i]); ++i) high |= (a[i] & 0x80) != 0;
    if (!high) continue;
    unicodeRuns_.append(a, start, i - start);
    unicodeRuns_ += ' ';
    std::fill(a.begin() + static_cast<std::ptrdiff_t>(start), a.begin() + static_cast<std::ptrdiff_t>(i), ' ');
  }
  ascii_.SetValidLength(static_cast<int>(n));
  return true;
}

void CTextTokenizer::TokenizeText(CString2& text, CMapStrToInt& words, bool secondPassOnly) {
  text.ClampValidLength();
  // Text is not narrowed here: a right single quotation mark is a letter's
  // neighbour that the word splitting reads itself, and its bytes may be
  // part of other characters.
  if (unicode_ && SplitOffUnicodeRuns(text)) {
    TokenizeBytes(ascii_, words, secondPassOnly);
    unicode_->Count(unicodeRuns_, tokenize::kTextWeight, words);
    return;
  }
  TokenizeBytes(text, words, secondPassOnly);
}

void CTextTokenizer::TokenizeBytes(CString2& text, CMapStrToInt& words, bool secondPassOnly) {
  text.SetValidLength(static_cast<int>(
      tokenize::NarrowApostrophes(text.str(), static_cast<size_t>(text.ValidLength()))));
  if (secondPassOnly) {
    SecondPass(text, words);
    return;
  }
  FirstPass(text, words);
  SecondPass(pass2_, words);
}

void CTextTokenizer::FirstPass(const CString2& text, CMapStrToInt& words) {
  std::string& pass2 = pass2_.str();
  pass2.clear();
  bool hasPeriod = false;
  int pos = 0;
  int len = 0;
  for (;;) {
    const std::string_view token = text.TokFast(hasPeriod, pos, len);
    if (pos < 0) break;
    if (!hasPeriod && len <= tokenize::kMaxWordLength) {
      AddWord(token, tokenize::kTextWeight, words);  // the common case
      continue;
    }
    word_.assign(token);
    if (hasPeriod) {
      if (!cleaner_.TrimPeriods(word_, prefix_)) continue;
      if (!prefix_.empty()) AddWord(prefix_, tokenize::kTextWeight, words);
    }
    // Only a token that still holds a period after trimming has parts of
    // its own: "end." is the word "end" once, not twice.
    const bool split = hasPeriod && word_.find('.') != std::string::npos;
    if (word_.size() > static_cast<size_t>(tokenize::kMaxWordLength)) {
      bool changed = false;
      if (!cleaner_.Clean2(changed, word_, nullptr, true)) continue;
      if (word_.size() > static_cast<size_t>(tokenize::kMaxWordLength)) {
        if (split && word_.find('.') != std::string::npos) {
          pass2 += word_;
          pass2 += ' ';
        }
        continue;
      }
    }
    AddWord(word_, tokenize::kTextWeight, words);
    if (split) {
      pass2 += word_;
      pass2 += ' ';
    }
  }
  pass2_.SetValidLength(static_cast<int>(pass2.size()));
}

void CTextTokenizer::SecondPass(const CString2& text, CMapStrToInt& words) {
  bool hasPeriod = false;
  int pos = 0;
  int len = 0;
  for (;;) {
    // Carriage returns separate here as everywhere: a word never holds one.
    const std::string_view piece =
        text.TokFast_Ex2(hasPeriod, pos, len, EGRAM_SECOND_PASS, false, true, true, 2);
    if (pos < 0) break;
    if (len <= tokenize::kMaxWordLength) AddWord(piece, tokenize::kTextWeight, words);
  }
}

bool CTextTokenizer::QueueWord(std::string_view token, int weight, CMapStrToInt& words) {
  if (token.size() <= 2) return false;
  word_.assign(token);
  bool changed = false;
  if (!cleaner_.Clean2(changed, word_, nullptr, true)) return false;
  if (changed) TrimWhite(word_);
  if (!IsCountable(word_.size())) return false;
  AddWord(word_, weight, words);
  return true;
}

void CTextTokenizer::TokenizeNameOrPath(std::string_view text, int weight, CMapStrToInt& words,
                                        std::string_view* last) {
  lower_.assign(text);
  if (unicode_ && std::any_of(lower_.begin(), lower_.end(), [](char c) { return c & 0x80; })) {
    tokenize::LowerAscii(lower_);
    size_t i = 0;
    const size_t n = lower_.size();
    while (i < n) {
      while (i < n && tokenize::IsAsciiNameSeparator(lower_[i])) ++i;
      const size_t start = i;
      bool high = false;
      for (; i < n && !tokenize::IsAsciiNameSeparator(lower_[i]); ++i) high |= (lower_[i] & 0x80) != 0;
      if (i == start) continue;
      const std::string_view token(lower_.data() + start, i - start);
      if (high) {
        // Its parts at periods are counted with it.
        unicode_->Count(token, weight, words);
        if (last) *last = {};
      } else {
        QueueWord(token, weight, words);
        if (last) *last = token;
      }
    }
    return;
  }
  tokenize::NarrowApostrophes(lower_);
  tokenize::LowerAscii(lower_);
  tokenize::ForEachNameToken(lower_, [&](std::string_view token) {
    QueueWord(token, weight, words);
    if (last) *last = token;
  });
}

void CTextTokenizer::TokenizeFileName(std::string_view name, std::string_view extension,
                                      CMapStrToInt& words) {
  std::string_view last;
  TokenizeNameOrPath(name, tokenize::kNameWeight, words, &last);
  if (extension.empty()) return;
  // `last` points into lower_, which the queueing below does not touch.
  std::string ext(extension);
  tokenize::NarrowApostrophes(ext);
  tokenize::LowerAscii(ext);
  // An extension holding other non-ASCII bytes is no word of its own; its
  // pieces came with the name.
  if (std::any_of(ext.begin(), ext.end(), [](char c) { return c != static_cast<char>(charclass::kTick92) && (c & 0x80); }))
    return;
  QueueWord(ext, tokenize::kNameWeight, words);
  if (last.size() > ext.size() && last.substr(last.size() - ext.size()) == ext) {
    QueueWord(last.substr(0, last.size() - ext.size()), tokenize::kNameWeight, words);
  }
}

void CTextTokenizer::TokenizePath(std::string_view path, CMapStrToInt& words) {
  TokenizeNameOrPath(path, tokenize::kPathWeight, words, nullptr);
}
