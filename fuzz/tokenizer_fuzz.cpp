// libFuzzer target for the word tokenizer, the word cleaner and the display
// text cleanup: any bytes must tokenize without a fault, and every word that
// comes out must be one the index can store.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/CharClass.h"
#include "text/CleanupText.h"
#include "text/NoiseWords.h"
#include "text/String2.h"
#include "text/Tokenizer.h"
#include "text/WordCleaner.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A counted word: 2 to 39 bytes of word characters, no upper case.
void CheckCountedWords(const CMapStrToInt& words, uint8_t allowed) {
  for (auto it = words.begin(); it != words.end(); ++it) {
    const std::string& w = it.key();
    Check(w.size() >= 2 && w.size() <= 39);
    Check(it.value() > 0);
    for (char c : w) {
      Check(c < 'A' || c > 'Z');
      Check((charclass::Of(static_cast<unsigned char>(c)) & allowed) != 0);
    }
  }
}

// What the writer does with each word before storing it.
void CheckWrittenWords(const CMapStrToInt& words, const CWordCleaner& cleaner,
                       const CMapStrToInt_StaticCache& noise) {
  std::string w;
  for (auto it = words.begin(); it != words.end(); ++it) {
    w = it.key();
    bool changed = false;
    if (!cleaner.Clean2(changed, w, &noise, true)) continue;
    Check(!changed || w.size() >= 2);
    Check(w.find('`') == std::string::npos && w.find('\x92') == std::string::npos);
    Check(!noise.IsNoiseWord(w));
  }
}

void CheckSecondPassWalk(const std::string& text, uint8_t flags, int minLen) {
  CString2 s(text);
  const auto egram = static_cast<EGRAM>(flags & 0x07);
  const bool cr = flags & 0x08, at = flags & 0x10, period = flags & 0x20;
  const uint8_t mask = CString2::WordMask_Ex2(egram, cr, at, period);
  bool hasPeriod = false;
  int pos = 0;
  int len = 0;
  int last = 0;
  for (;;) {
    const std::string_view tok = s.TokFast_Ex2(hasPeriod, pos, len, egram, cr, at, period, minLen);
    if (pos < 0) break;
    Check(pos > last && pos <= static_cast<int>(text.size()) + 1);
    last = pos;
    Check(static_cast<int>(tok.size()) == len && len >= minLen && len >= 1);
    for (char c : tok) Check((charclass::Of(static_cast<unsigned char>(c)) & mask) != 0);
    Check(hasPeriod == (tok.find('.') != std::string_view::npos && (mask & charclass::kPeriod)));
  }
  Check(len == 0);
}

void CheckPeriods(const std::string& text, const CWordCleaner& cleaner) {
  CString2 s(text);
  bool hasPeriod = false;
  int pos = 0;
  int len = 0;
  std::string word, prefix;
  for (;;) {
    const std::string_view tok = s.TokFast(hasPeriod, pos, len);
    if (pos < 0) break;
    if (!hasPeriod) continue;
    word.assign(tok);
    if (cleaner.TrimPeriods(word, prefix)) {
      Check(word.size() >= 2 && word.back() != '.');
      Check(word.front() != '.' || (word.size() > 1 && word[1] >= '0' && word[1] <= '9'));
      Check(prefix.empty() || (prefix.size() >= 2 && prefix.size() <= 39));
    } else {
      Check(prefix.empty());
    }
  }
}

void CheckCleanUp(std::string text, bool expand) {
  const int n = CCleanupText::CleanUp(text, expand);
  Check(n == static_cast<int>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    Check(!(c >= 0x04 && c <= 0x08) && c != 0x0B && !(c >= 0x0E && c <= 0x16) && !(c >= 0x18 && c <= 0x1B));
    Check(c != 0x09 && c != 0x01 && c != 0x0C && c != 0x1F);
    if (c == '\n') Check(i > 0 && text[i - 1] == '\r');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTextTokenizer tokenizer;
  static CMapStrToInt_StaticCache noise;
  static const bool loaded = noise.LoadNoiseWords();
  (void)loaded;

  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint8_t flags = size > 0 ? data[0] : 0;
  const int minLen = size > 1 ? data[1] % 5 : 2;

  // Text, both ways, with a valid length that may fall short of the text
  // or run past it.
  CMapStrToInt words(211);
  CString2 s(text);
  s.SetValidLength(static_cast<int>(size) - 3 + (flags % 7));
  tokenizer.TokenizeText(s, words, false);
  CheckCountedWords(words, charclass::kFirstPassWord);
  CheckWrittenWords(words, tokenizer.Cleaner(), noise);

  CMapStrToInt binary(211);
  CString2 b(text);
  tokenizer.TokenizeText(b, binary, true);
  CheckCountedWords(binary, charclass::kAlnum | charclass::kTick);

  // Names and paths keep any byte that is not a name separator.
  CMapStrToInt names(31);
  std::string_view ext;
  if (const size_t dot = text.rfind('.'); dot != std::string::npos) ext = std::string_view(text).substr(dot);
  // An extension never holds a name separator.
  if (ext.find_first_of(tokenize::kNameSeparators) != std::string_view::npos) ext = {};
  tokenizer.TokenizeFileName(text, ext, names);
  tokenizer.TokenizePath(text, names);
  for (auto it = names.begin(); it != names.end(); ++it) {
    Check(it.key().size() >= 2 && it.key().size() <= 39);
    for (char c : it.key()) Check(!(c >= 'A' && c <= 'Z') && !tokenize::IsNameSeparator(c));
  }

  CheckSecondPassWalk(text, flags, minLen);
  CheckPeriods(text, tokenizer.Cleaner());
  CheckCleanUp(text, flags & 1);
  return 0;
}
