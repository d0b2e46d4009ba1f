// Word splitting over ICU: the word breaker finds the words, the NFKC
// case-folding normaliser folds them, and the canonical decomposition
// takes their accents off. ICU is loaded when text is first split this
// way (an index of plain words never loads it); its C interface is used, so
// that the functions are looked up by name in a table (LazyLibrary.h), and
// text is held in UTF-16 as ICU works on it.
#include "text/UnicodeWords.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/LazyLibrary.h"

namespace {

// The names are ICU's versioned ones (u_charType_72, ...), as its header
// renames them.
#define LW_ICU_FUNCTIONS(X)                                                                                  \
  X(u_getIntPropertyValue) X(u_isalnum) X(u_charType) X(u_strFoldCase) X(u_strFromUTF8WithSub)              \
  X(u_strToUTF8WithSub) X(utf8_prevCharSafeBody) X(unorm2_getNFKDInstance) X(unorm2_getNFKCCasefoldInstance) \
  X(unorm2_getNFDInstance) X(unorm2_getNFCInstance) X(unorm2_normalize) X(ubrk_open) X(ubrk_close)          \
  X(ubrk_setText) X(ubrk_first) X(ubrk_next) X(ubrk_getRuleStatus)
LW_LIBRARY_API(IcuApi, LW_ICU_FUNCTIONS);

constexpr platform::LibraryInfo kIcu = {"the Unicode library", LOOKWISE_SONAME_ICUUC, "LOOKWISE_LIBICUUC",
                                        LOOKWISE_PACKAGE_ICU, "to split the words of every language"};

// The loaded functions, or null when ICU cannot be loaded: the text is then
// left as it is and holds no words.
const IcuApi* Icu() {
  static const IcuApi* const api = [] {
    util::StatusOr<const IcuApi*> loaded = platform::LoadOnce<IcuApi>(kIcu);
    return loaded.ok() ? *loaded : nullptr;
  }();
  return api;
}

using Text = std::u16string;
using TextView = std::u16string_view;

Text FromUtf8(const IcuApi& icu, std::string_view utf8) {
  // UTF-16 never needs more units than UTF-8 has bytes; bytes that are not
  // UTF-8 become U+FFFD.
  Text out(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  icu.u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                           static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

void AppendUtf8(const IcuApi& icu, TextView text, std::string& out) {
  if (text.empty()) return;
  const size_t at = out.size();
  out.resize(at + text.size() * 3);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  icu.u_strToUTF8WithSub(out.data() + at, static_cast<int32_t>(text.size() * 3), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(at + (U_SUCCESS(status) ? static_cast<size_t>(length) : 0));
}

std::string ToUtf8(const IcuApi& icu, TextView text) {
  std::string out;
  AppendUtf8(icu, text, out);
  return out;
}

// `in` through normaliser `n`; nothing, with `status` failed, on an error.
Text Normalize(const IcuApi& icu, const UNormalizer2* n, TextView in, UErrorCode& status) {
  if (U_FAILURE(status)) return {};
  Text out(in.size() + in.size() / 2 + 8, u'\0');
  int32_t length = icu.unorm2_normalize(n, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                        static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(static_cast<size_t>(length));
    length = icu.unorm2_normalize(n, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                  static_cast<int32_t>(out.size()), &status);
  }
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

void AppendCodePoint(Text& text, UChar32 c) {
  if (c <= 0xFFFF) {
    text.push_back(static_cast<char16_t>(c));
  } else {
    text.push_back(static_cast<char16_t>(U16_LEAD(c)));
    text.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  }
}

// The number of code points; an unpaired surrogate counts as one.
int32_t CountCodePoints(TextView text) {
  int32_t n = 0;
  for (int32_t i = 0, length = static_cast<int32_t>(text.size()); i < length; ++n) U16_FWD_1(text.data(), i, length);
  return n;
}

// A letter of a script written without spaces between words (ideographs,
// kana, Thai, Lao, Khmer, Myanmar): the line-breaking classes that mark
// them, limited to letters, digits and the vowel signs of the South-East
// Asian scripts, so that symbols and emoji stay separators.
bool IsUnspaced(const IcuApi& icu, UChar32 c) {
  const auto lb = static_cast<ULineBreak>(icu.u_getIntPropertyValue(c, UCHAR_LINE_BREAK));
  if (lb != U_LB_IDEOGRAPHIC && lb != U_LB_COMPLEX_CONTEXT && lb != U_LB_CONDITIONAL_JAPANESE_STARTER)
    return false;
  if (icu.u_isalnum(c)) return true;
  const int8_t type = icu.u_charType(c);
  return lb == U_LB_COMPLEX_CONTEXT && (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK);
}

// The accents of Latin, Greek and Cyrillic letters once decomposed.
bool IsAccent(char16_t c) { return c >= 0x0300 && c <= 0x036F; }

// Apostrophes written as typographic signs count as the ASCII one, so that
// "l’été" and "l'été" are the same word.
void NarrowApostrophes(Text& w) {
  for (char16_t& c : w)
    if (c == 0x2019 || c == 0x02BC) c = u'\'';
}

// The folded text without its accents, recomposed.
Text WithoutAccents(const IcuApi& icu, const UNormalizer2* nfd, const UNormalizer2* nfc, TextView folded,
                    bool* stripped, UErrorCode& status) {
  const Text parts = Normalize(icu, nfd, folded, status);
  if (U_FAILURE(status)) return {};
  Text plain;
  for (char16_t c : parts) {
    if (IsAccent(c))
      *stripped = true;
    else
      plain.push_back(c);
  }
  UErrorCode composing = U_ZERO_ERROR;
  Text composed = Normalize(icu, nfc, plain, composing);
  return U_SUCCESS(composing) ? composed : plain;
}

}  // namespace

namespace unicodewords {

size_t CharCount(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

char AsciiInitial(std::string_view word) {
  const IcuApi* icu = Icu();
  if (word.empty() || !icu) return '0';
  const auto* s = reinterpret_cast<const uint8_t*>(word.data());
  const int32_t length = static_cast<int32_t>(word.size());
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(s, i, length, c);
  if (c < 0) return '0';
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkd = icu->unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status)) return '0';
  Text first;
  AppendCodePoint(first, c);
  Text folded(8, u'\0');
  const int32_t n = icu->u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), first.data(),
                                       static_cast<int32_t>(first.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return '0';
  folded.resize(static_cast<size_t>(n));
  const Text plain = Normalize(*icu, nfkd, folded, status);
  if (U_FAILURE(status) || plain.empty()) return '0';
  const char16_t base = plain[0];
  if (base >= 'A' && base <= 'Z') return static_cast<char>(base - 'A' + 'a');
  if (base >= 'a' && base <= 'z') return static_cast<char>(base);
  return '0';
}

std::string Fold(std::string_view utf8) {
  const IcuApi* icu = Icu();
  if (!icu) return std::string(utf8);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* fold = icu->unorm2_getNFKCCasefoldInstance(&status);
  const Text folded = Normalize(*icu, fold, FromUtf8(*icu, utf8), status);
  if (U_FAILURE(status)) return std::string(utf8);
  return ToUtf8(*icu, folded);
}

bool EndsUnspaced(std::string_view utf8) {
  const IcuApi* icu = Icu();
  if (utf8.empty() || !icu) return false;
  // The last character, as U8_PREV finds it, through the table.
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t i = static_cast<int32_t>(utf8.size());
  UChar32 c = s[--i];
  if (!U8_IS_SINGLE(c)) c = icu->utf8_prevCharSafeBody(s, 0, &i, c, -1);
  return c >= 0 && IsUnspaced(*icu, c);
}

std::string FoldWithoutAccents(std::string_view utf8) {
  const IcuApi* icu = Icu();
  if (!icu) return std::string(utf8);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* fold = icu->unorm2_getNFKCCasefoldInstance(&status);
  const UNormalizer2* nfd = icu->unorm2_getNFDInstance(&status);
  const UNormalizer2* nfc = icu->unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::string(utf8);
  const Text folded = Normalize(*icu, fold, FromUtf8(*icu, utf8), status);
  bool stripped = false;
  const Text plain = WithoutAccents(*icu, nfd, nfc, folded, &stripped, status);
  if (U_FAILURE(status)) return std::string(utf8);
  return ToUtf8(*icu, plain);
}

util::Status LoadStatus() {
  util::StatusOr<const IcuApi*> loaded = platform::LoadOnce<IcuApi>(kIcu);
  return loaded.ok() ? util::Status::OK() : loaded.status();
}

}  // namespace unicodewords

struct CUnicodeWords::Impl {
  const IcuApi* icu = Icu();
  UBreakIterator* breaker = nullptr;
  const UNormalizer2* fold = nullptr;  // NFKC with case folding
  const UNormalizer2* nfd = nullptr;
  const UNormalizer2* nfc = nullptr;
  Text text;  // the folded text being split
  Text run;   // the pending run of unspaced letters
  std::string utf8;
  bool ready = false;

  Impl() {
    if (!icu) return;
    UErrorCode status = U_ZERO_ERROR;
    // The root locale's rules.
    breaker = icu->ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
    fold = icu->unorm2_getNFKCCasefoldInstance(&status);
    nfd = icu->unorm2_getNFDInstance(&status);
    nfc = icu->unorm2_getNFCInstance(&status);
    ready = U_SUCCESS(status) && breaker;
  }
  ~Impl() {
    if (breaker) icu->ubrk_close(breaker);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Folds `in` and calls fn(word, isPair) for each word of letters and
  // digits outside the unspaced scripts, and for each pair of neighbouring
  // characters of a run of unspaced letters (a run may span the breaker's
  // words: Japanese mixes kanji and kana within one word).
  template <class Fn>
  void Split(std::string_view in, Fn&& fn) {
    if (!ready || in.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    text = Normalize(*icu, fold, FromUtf8(*icu, in), status);
    if (U_FAILURE(status)) return;
    icu->ubrk_setText(breaker, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    const TextView all(text);
    const int32_t textLength = static_cast<int32_t>(text.size());
    run.clear();
    int32_t runEnd = -1;
    auto flush = [&] {
      const int32_t length = static_cast<int32_t>(run.size());
      int32_t a = 0;
      while (a < length) {
        int32_t b = a;
        U16_FWD_1(run.data(), b, length);
        if (b >= length) break;
        int32_t after = b;
        U16_FWD_1(run.data(), after, length);
        fn(TextView(run).substr(a, after - a), true);
        a = b;
      }
      run.clear();
    };
    int32_t start = icu->ubrk_first(breaker);
    for (int32_t end = icu->ubrk_next(breaker); end != UBRK_DONE; start = end, end = icu->ubrk_next(breaker)) {
      if (icu->ubrk_getRuleStatus(breaker) == UBRK_WORD_NONE) continue;
      int32_t wordStart = -1;
      for (int32_t i = start; i < end;) {
        UChar32 c = 0;
        U16_GET(text.data(), 0, i, textLength, c);
        const int32_t n = U16_LENGTH(c);
        if (IsUnspaced(*icu, c)) {
          if (wordStart >= 0) {
            fn(all.substr(wordStart, i - wordStart), false);
            wordStart = -1;
          }
          if (i != runEnd) flush();
          AppendCodePoint(run, c);
          runEnd = i + n;
        } else if (wordStart < 0) {
          wordStart = i;
        }
        i += n;
      }
      if (wordStart >= 0) fn(all.substr(wordStart, end - wordStart), false);
    }
    flush();
  }

  void Add(TextView w, int weight, CMapStrToInt& words) {
    const int32_t chars = CountCodePoints(w);
    if (chars < 2 || chars > unicodewords::kMaxChars) return;
    utf8.clear();
    AppendUtf8(*icu, w, utf8);
    words[utf8] += weight;
  }

  // The word and, when it carries accents, its form without them.
  void AddForms(TextView w, int weight, CMapStrToInt& words) {
    Add(w, weight, words);
    bool ascii = true;
    for (size_t i = 0; i < w.size() && ascii; ++i) ascii = w[i] < 0x80;
    if (ascii) return;
    UErrorCode status = U_ZERO_ERROR;
    bool stripped = false;
    const Text plain = WithoutAccents(*icu, nfd, nfc, w, &stripped, status);
    if (U_SUCCESS(status) && stripped) Add(plain, weight, words);
  }
};

CUnicodeWords::CUnicodeWords() : impl_(std::make_unique<Impl>()) {}

CUnicodeWords::~CUnicodeWords() = default;

void CUnicodeWords::Count(std::string_view text, int weight, CMapStrToInt& words) {
  impl_->Split(text, [&](TextView piece, bool pair) {
    if (pair) {
      impl_->Add(piece, weight, words);
      return;
    }
    Text w(piece);
    NarrowApostrophes(w);
    // "système.conf" is counted whole and as its parts, as ASCII words
    // holding periods are.
    if (w.find(u'.') != Text::npos) {
      size_t from = 0;
      for (;;) {
        const size_t dot = w.find(u'.', from);
        const size_t to = dot == Text::npos ? w.size() : dot;
        impl_->AddForms(TextView(w).substr(from, to - from), weight, words);
        if (dot == Text::npos) break;
        from = to + 1;
      }
    }
    impl_->AddForms(w, weight, words);
  });
}

std::vector<std::string> CUnicodeWords::SearchWords(std::string_view text) {
  std::vector<std::string> out;
  impl_->Split(text, [&](TextView piece, bool) {
    Text w(piece);
    NarrowApostrophes(w);
    if (CountCodePoints(w) > unicodewords::kMaxChars) return;
    out.push_back(ToUtf8(*impl_->icu, w));
  });
  return out;
}
