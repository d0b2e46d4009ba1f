// Word splitting over ICU: the word breaker finds the words, the NFKC
// case-folding normaliser folds them, and the canonical decomposition
// takes their accents off.
#include "text/UnicodeWords.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace {

// A letter of a script written without spaces between words (ideographs,
// kana, Thai, Lao, Khmer, Myanmar): the line-breaking classes that mark
// them, limited to letters, digits and the vowel signs of the South-East
// Asian scripts, so that symbols and emoji stay separators.
bool IsUnspaced(UChar32 c) {
  const auto lb = static_cast<ULineBreak>(u_getIntPropertyValue(c, UCHAR_LINE_BREAK));
  if (lb != U_LB_IDEOGRAPHIC && lb != U_LB_COMPLEX_CONTEXT && lb != U_LB_CONDITIONAL_JAPANESE_STARTER)
    return false;
  if (u_isalnum(c)) return true;
  const int8_t type = u_charType(c);
  return lb == U_LB_COMPLEX_CONTEXT && (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK);
}

// The accents of Latin, Greek and Cyrillic letters once decomposed.
bool IsAccent(UChar c) { return c >= 0x0300 && c <= 0x036F; }

// Apostrophes written as typographic signs count as the ASCII one, so that
// "l’été" and "l'été" are the same word.
void NarrowApostrophes(icu::UnicodeString& w) {
  for (int32_t i = 0; i < w.length(); ++i) {
    const UChar c = w.charAt(i);
    if (c == 0x2019 || c == 0x02BC) w.setCharAt(i, u'\'');
  }
}

}  // namespace

namespace unicodewords {

size_t CharCount(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

char AsciiInitial(std::string_view word) {
  if (word.empty()) return '0';
  const auto* s = reinterpret_cast<const uint8_t*>(word.data());
  const int32_t length = static_cast<int32_t>(word.size());
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(s, i, length, c);
  if (c < 0) return '0';
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) return '0';
  icu::UnicodeString first(c);
  first.foldCase();
  const icu::UnicodeString plain = nfkd->normalize(first, status);
  if (U_FAILURE(status) || plain.isEmpty()) return '0';
  const UChar base = plain.charAt(0);
  if (base >= 'A' && base <= 'Z') return static_cast<char>(base - 'A' + 'a');
  if (base >= 'a' && base <= 'z') return static_cast<char>(base);
  return '0';
}

std::string Fold(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) return std::string(utf8);
  const icu::UnicodeString folded =
      fold->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size())), status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::string out;
  folded.toUTF8String(out);
  return out;
}

bool EndsUnspaced(std::string_view utf8) {
  if (utf8.empty()) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t i = static_cast<int32_t>(utf8.size());
  UChar32 c = 0;
  U8_PREV(s, 0, i, c);
  return c >= 0 && IsUnspaced(c);
}

std::string FoldWithoutAccents(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(utf8);
  const icu::UnicodeString folded =
      fold->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size())), status);
  const icu::UnicodeString parts = nfd->normalize(folded, status);
  if (U_FAILURE(status)) return std::string(utf8);
  icu::UnicodeString plain;
  for (int32_t i = 0; i < parts.length(); ++i)
    if (!IsAccent(parts.charAt(i))) plain.append(parts.charAt(i));
  const icu::UnicodeString composed = nfc->normalize(plain, status);
  std::string out;
  (U_SUCCESS(status) ? composed : plain).toUTF8String(out);
  return out;
}

}  // namespace unicodewords

struct CUnicodeWords::Impl {
  std::unique_ptr<icu::BreakIterator> breaker;
  const icu::Normalizer2* fold = nullptr;  // NFKC with case folding
  const icu::Normalizer2* nfd = nullptr;
  const icu::Normalizer2* nfc = nullptr;
  icu::UnicodeString text;  // the folded text being split
  icu::UnicodeString run;   // the pending run of unspaced letters
  std::string utf8;
  bool ready = false;

  Impl() {
    UErrorCode status = U_ZERO_ERROR;
    breaker.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    nfd = icu::Normalizer2::getNFDInstance(status);
    nfc = icu::Normalizer2::getNFCInstance(status);
    ready = U_SUCCESS(status) && breaker;
  }

  // Folds `in` and calls fn(word, isPair) for each word of letters and
  // digits outside the unspaced scripts, and for each pair of neighbouring
  // characters of a run of unspaced letters (a run may span the breaker's
  // words: Japanese mixes kanji and kana within one word).
  template <class Fn>
  void Split(std::string_view in, Fn&& fn) {
    if (!ready || in.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    text = fold->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(in.data(), in.size())), status);
    if (U_FAILURE(status)) return;
    breaker->setText(text);
    run.remove();
    int32_t runEnd = -1;
    auto flush = [&] {
      int32_t a = 0;
      while (a < run.length()) {
        const int32_t b = run.moveIndex32(a, 1);
        if (b >= run.length()) break;
        fn(run.tempSubStringBetween(a, run.moveIndex32(b, 1)), true);
        a = b;
      }
      run.remove();
    };
    int32_t start = breaker->first();
    for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next()) {
      if (breaker->getRuleStatus() == UBRK_WORD_NONE) continue;
      int32_t wordStart = -1;
      for (int32_t i = start; i < end;) {
        const UChar32 c = text.char32At(i);
        const int32_t n = U16_LENGTH(c);
        if (IsUnspaced(c)) {
          if (wordStart >= 0) {
            fn(text.tempSubStringBetween(wordStart, i), false);
            wordStart = -1;
          }
          if (i != runEnd) flush();
          run.append(c);
          runEnd = i + n;
        } else if (wordStart < 0) {
          wordStart = i;
        }
        i += n;
      }
      if (wordStart >= 0) fn(text.tempSubStringBetween(wordStart, end), false);
    }
    flush();
  }

  void Add(const icu::UnicodeString& w, int weight, CMapStrToInt& words) {
    const int32_t chars = w.countChar32();
    if (chars < 2 || chars > unicodewords::kMaxChars) return;
    utf8.clear();
    w.toUTF8String(utf8);
    words[utf8] += weight;
  }

  // The word and, when it carries accents, its form without them.
  void AddForms(const icu::UnicodeString& w, int weight, CMapStrToInt& words) {
    Add(w, weight, words);
    bool ascii = true;
    for (int32_t i = 0; i < w.length() && ascii; ++i) ascii = w.charAt(i) < 0x80;
    if (ascii) return;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString parts = nfd->normalize(w, status);
    if (U_FAILURE(status)) return;
    icu::UnicodeString plain;
    bool stripped = false;
    for (int32_t i = 0; i < parts.length(); ++i) {
      if (IsAccent(parts.charAt(i)))
        stripped = true;
      else
        plain.append(parts.charAt(i));
    }
    if (!stripped) return;
    const icu::UnicodeString composed = nfc->normalize(plain, status);
    if (U_SUCCESS(status)) Add(composed, weight, words);
  }
};

CUnicodeWords::CUnicodeWords() : impl_(std::make_unique<Impl>()) {}

CUnicodeWords::~CUnicodeWords() = default;

void CUnicodeWords::Count(std::string_view text, int weight, CMapStrToInt& words) {
  impl_->Split(text, [&](const icu::UnicodeString& piece, bool pair) {
    if (pair) {
      impl_->Add(piece, weight, words);
      return;
    }
    icu::UnicodeString w(piece);
    NarrowApostrophes(w);
    // "système.conf" is counted whole and as its parts, as ASCII words
    // holding periods are.
    if (w.indexOf(u'.') >= 0) {
      int32_t from = 0;
      for (int32_t dot = w.indexOf(u'.'); from <= w.length(); dot = w.indexOf(u'.', from)) {
        const int32_t to = dot < 0 ? w.length() : dot;
        impl_->AddForms(w.tempSubStringBetween(from, to), weight, words);
        from = to + 1;
        if (dot < 0) break;
      }
    }
    impl_->AddForms(w, weight, words);
  });
}

std::vector<std::string> CUnicodeWords::SearchWords(std::string_view text) {
  std::vector<std::string> out;
  impl_->Split(text, [&](const icu::UnicodeString& piece, bool) {
    icu::UnicodeString w(piece);
    NarrowApostrophes(w);
    if (w.countChar32() > unicodewords::kMaxChars) return;
    std::string s;
    w.toUTF8String(s);
    out.push_back(std::move(s));
  });
  return out;
}
