// CString2's tokenizers and span functions: which runs of bytes are tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/String2.h"

namespace {

// Walks TokFast from position 0 until it sets pos below zero, which is the only end signal used
// here. On each token it checks that len equals the view's size and that hasPeriod is true exactly
// when the token holds a period. At the end of the walk it expects len 0 and an empty view.
std::vector<std::string> FirstPassTokens(const CString2& s) {
  std::vector<std::string> out;
  bool hasPeriod = false;
  int pos = 0;
  int len = 0;
  for (;;) {
    std::string_view tok = s.TokFast(hasPeriod, pos, len);
    if (pos < 0) {
      EXPECT_EQ(len, 0);
      EXPECT_TRUE(tok.empty());
      break;
    }
    EXPECT_EQ(static_cast<int>(tok.size()), len);
    EXPECT_EQ(hasPeriod, tok.find('.') != std::string_view::npos) << tok;
    out.emplace_back(tok);
  }
  return out;
}

// Wraps plain text in a CString2 so that the table cases can be written as std::string literals.
std::vector<std::string> FirstPassTokens(const std::string& text) { return FirstPassTokens(CString2(text)); }

using Tokens = std::vector<std::string>;

// In these cases, runs of one letter are dropped. Apostrophe, backtick and 0x92 join a word, and
// period and at sign stay inside it. Hyphen, plus, brackets, control bytes and every other high
// byte end a run. So "e-mail" keeps only "mail" and "x++" gives nothing.
TEST(TokFast, SplitsTextIntoFirstPassRuns) {
  struct Case {
    std::string text;
    Tokens tokens;
  } cases[] = {
      {"a I to be", {"to", "be"}},  // one-letter runs are never tokens
      {"don't", {"don't"}},
      {"don`t and don\x92t", {"don`t", "and", "don\x92t"}},
      {"e-mail", {"mail"}},
      {"x++", {}},
      {"3.14 and ..net", {"3.14", "and", "..net"}},
      {"Mail ann@example.com.", {"Mail", "ann@example.com."}},
      {"ab\rcd\r\nef", {"ab", "cd", "ef"}},
      {std::string("ab\0cd", 5), {"ab", "cd"}},  // 0x00 inside the text separates
      {"caf\xC3\xA9 na\xEFve", {"caf", "na", "ve"}},  // every high byte but 0x92 separates
      {"_-/\\:[]^{}~\x7f\x80\xff \t\n", {}},
      {"", {}},
      {"[[ok]]", {"ok"}},
  };
  // Each case runs the full walk, so the per-token length and period checks in FirstPassTokens
  // also run on every token of every case.
  for (const Case& c : cases) EXPECT_EQ(FirstPassTokens(c.text), c.tokens) << c.text;
}

TEST(TokFast, PositionMovesOnePastTheEndingByte) {
  CString2 s("ab, cd");
  // hasPeriod starts true, so the first call must reset it to false for "ab", which has no period.
  bool hasPeriod = true;
  int pos = 0;
  int len = 0;
  EXPECT_EQ(s.TokFast(hasPeriod, pos, len), "ab");
  // The comma at index 2 ends "ab", and pos moves one past it to 3. After "cd", pos is 7: one past
  // the terminator at index 6 of the six-byte text.
  EXPECT_EQ(pos, 3);  // past the comma
  EXPECT_EQ(len, 2);
  EXPECT_FALSE(hasPeriod);
  EXPECT_EQ(s.TokFast(hasPeriod, pos, len), "cd");
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(s.TokFast(hasPeriod, pos, len), "");
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(len, 0);
  // A finished walk stays finished.
  EXPECT_EQ(s.TokFast(hasPeriod, pos, len), "");
  EXPECT_EQ(pos, -1);
}

// With a valid length of 8, "hello world" ends after "wo" (indices 6 and 7). With 7, only "w" is
// left after the blank, and a one-letter run is no token. A negative length gives no tokens, and
// ClampValidLength then sets it to 0.
TEST(TokFast, ScansOnlyTheValidLength) {
  CString2 s("hello world");
  s.SetValidLength(8);
  EXPECT_EQ(FirstPassTokens(s), (Tokens{"hello", "wo"}));
  s.SetValidLength(7);
  EXPECT_EQ(FirstPassTokens(s), (Tokens{"hello"}));
  s.SetValidLength(1000);  // beyond the text: the text's end bounds the scan
  EXPECT_EQ(FirstPassTokens(s), (Tokens{"hello", "world"}));
  s.SetValidLength(-5);
  EXPECT_EQ(FirstPassTokens(s), Tokens{});
  s.ClampValidLength();
  EXPECT_EQ(s.ValidLength(), 0);
}

// Runs the same walk as FirstPassTokens, but through TokFast_Ex2. The egram, the three flags and
// the minimum length are passed on every call, and the tokens are not checked one by one.
std::vector<std::string> SecondPassTokens(const std::string& text, EGRAM egram, bool crIsWord, bool atSeparates,
                                          bool periodSeparates, int minLen) {
  CString2 s(text);
  std::vector<std::string> out;
  bool hasPeriod = false;
  int pos = 0;
  int len = 0;
  for (;;) {
    std::string_view tok = s.TokFast_Ex2(hasPeriod, pos, len, egram, crIsWord, atSeparates, periodSeparates, minLen);
    if (pos < 0) break;
    out.emplace_back(tok);
  }
  return out;
}

// With the indexer's second-pass settings, period, at sign and carriage return separate, the
// apostrophe joins "ee'ff", and "x" falls below minLen 2. EGRAM_AT_SEPARATES splits at the at sign
// even when atSeparates is false, while the period still joins "aa.bb". EGRAM_BINARY_STRINGS with
// cr true keeps "aa.bb@cc\rdd" whole.
TEST(TokFast_Ex2, FlagsDecideTheClassesOfCrAtAndPeriod) {
  const std::string text = "aa.bb@cc\rdd ee'ff x";
  struct Case {
    const char* what;
    EGRAM egram;
    bool cr, at, period;
    int minLen;
    Tokens tokens;
  } cases[] = {
      {"indexer second pass", EGRAM_SECOND_PASS, false, true, true, 2, {"aa", "bb", "cc", "dd", "ee'ff"}},
      {"cr is a word character", EGRAM_SECOND_PASS, true, true, true, 2, {"aa", "bb", "cc\rdd", "ee'ff"}},
      {"at and period are word characters", EGRAM_SECOND_PASS, false, false, false, 2,
       {"aa.bb@cc", "dd", "ee'ff"}},
      {"egram 3 separates at regardless of the flag", EGRAM_AT_SEPARATES, false, false, false, 2,
       {"aa.bb", "cc", "dd", "ee'ff"}},
      {"binary strings", EGRAM_BINARY_STRINGS, true, false, false, 2, {"aa.bb@cc\rdd", "ee'ff"}},
      {"minimum length 1", EGRAM_SECOND_PASS, false, true, true, 1, {"aa", "bb", "cc", "dd", "ee'ff", "x"}},
      {"minimum length 5", EGRAM_SECOND_PASS, false, true, true, 5, {"ee'ff"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SecondPassTokens(text, c.egram, c.cr, c.at, c.period, c.minLen), c.tokens) << c.what;
  }
}

// The same text is scanned twice from pos 0. With binary strings the period is a word character,
// so "v1.2" is reported with hasPeriod true. With second-pass flags the period separates, so "v1"
// comes back with hasPeriod false.
TEST(TokFast_Ex2, ReportsPeriodsOnlyWhenTheyAreWordCharacters) {
  CString2 s("v1.2 x");
  bool hasPeriod = false;
  int pos = 0;
  int len = 0;
  EXPECT_EQ(s.TokFast_Ex2(hasPeriod, pos, len, EGRAM_BINARY_STRINGS, false, false, false, 2), "v1.2");
  EXPECT_TRUE(hasPeriod);
  pos = 0;
  EXPECT_EQ(s.TokFast_Ex2(hasPeriod, pos, len, EGRAM_SECOND_PASS, false, true, true, 2), "v1");
  EXPECT_FALSE(hasPeriod);
}

// In "a.b.c@d'e f", SpanInc counts the 9 word bytes up to the blank at index 9 and records index 3
// as the last period. SpanExc from index 9 counts the single blank, and the run "f" records no
// period.
TEST(Span, CountsRunsAndRecordsTheLastPeriod) {
  const std::string text = "a.b.c@d'e f";
  const char* p = text.data();
  const char* end = p + text.size();
  int lastPeriod = -1;
  EXPECT_EQ(CString2::SpanInc(p, end, lastPeriod), 9);
  EXPECT_EQ(lastPeriod, 3);
  EXPECT_EQ(CString2::SpanExc(p + 9, end), 1);
  lastPeriod = -1;
  EXPECT_EQ(CString2::SpanInc(p + 10, end, lastPeriod), 1);
  EXPECT_EQ(lastPeriod, -1);

  lastPeriod = -1;
  // With the period separating, the span stops after "a" and records nothing. With only the at
  // sign separating, it covers "a.b.c" (5 bytes) and records the period at index 3.
  EXPECT_EQ(CString2::SpanInc_Ex2(p, end, lastPeriod, EGRAM_SECOND_PASS, false, true, true), 1);
  EXPECT_EQ(lastPeriod, -1);
  EXPECT_EQ(CString2::SpanInc_Ex2(p, end, lastPeriod, EGRAM_SECOND_PASS, false, true, false), 5);
  EXPECT_EQ(lastPeriod, 3);
  // From index 1 the period is a separator, and "b" after it is a word byte, so SpanExc_Ex2 counts
  // 1.
  EXPECT_EQ(CString2::SpanExc_Ex2(p + 1, end, EGRAM_SECOND_PASS, false, true, true), 1);

  // SpanExc stops at the terminator as at a word character.
  const std::string withNul("  \0  ab", 7);
  // The two blanks are counted and the NUL stops the count. SpanInc starting on that NUL returns
  // 0.
  EXPECT_EQ(CString2::SpanExc(withNul.data(), withNul.data() + withNul.size()), 2);
  lastPeriod = -1;
  EXPECT_EQ(CString2::SpanInc(withNul.data() + 2, withNul.data() + withNul.size(), lastPeriod), 0);
}

// The first column is _Span's class. The second is _Span_Ex2's class with second pass, carriage
// return as word, and at sign and period separating. Index 7 is one past the end, so both give
// SVAL_TERMINATOR.
TEST(Span, ClassifiesSingleBytes) {
  const std::string s("a.@\r \x92\x93", 7);
  struct Case {
    int pos;
    eSVAL first;
    eSVAL second;  // second pass, cr word, at and period separate
  } cases[] = {
      {0, SVAL_WORD, SVAL_WORD},       {1, SVAL_WORD, SVAL_SEPARATOR},      {2, SVAL_WORD, SVAL_SEPARATOR},
      {3, SVAL_SEPARATOR, SVAL_WORD},  {4, SVAL_SEPARATOR, SVAL_SEPARATOR}, {5, SVAL_WORD, SVAL_WORD},
      {6, SVAL_SEPARATOR, SVAL_SEPARATOR}, {7, SVAL_TERMINATOR, SVAL_TERMINATOR},
  };
  for (const Case& c : cases) {
    int lastPeriod = -1;
    EXPECT_EQ(CString2::_Span(s, c.pos, lastPeriod), c.first) << c.pos;
    // Only _Span on the period at index 1 records a last period. Under the second-pass flags the
    // period separates, so _Span_Ex2 never records one here.
    EXPECT_EQ(lastPeriod, c.pos == 1 ? 1 : -1);
    lastPeriod = -1;
    EXPECT_EQ(CString2::_Span_Ex2(s, c.pos, lastPeriod, EGRAM_SECOND_PASS, true, true, true), c.second) << c.pos;
    EXPECT_EQ(lastPeriod, -1);
  }
  int lastPeriod = -1;
  // A NUL inside the view is classed as the terminator too, not only the end of the view.
  EXPECT_EQ(CString2::_Span(std::string_view("a\0", 2), 1, lastPeriod), SVAL_TERMINATOR);
  // For "a'", only index 0 is expected to be a cleanup character. The apostrophe at 1, the period
  // in "a." and the position past the end all give false.
  EXPECT_TRUE(CString2::IsCleanupChar("a'", 0));
  EXPECT_FALSE(CString2::IsCleanupChar("a'", 1));
  EXPECT_FALSE(CString2::IsCleanupChar("a.", 1));
  EXPECT_FALSE(CString2::IsCleanupChar("a'", 2));
}

}  // namespace
