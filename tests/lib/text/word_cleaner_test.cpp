// CWordCleaner and the noise words: how one token is trimmed, normalised or
// dropped.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/NoiseWords.h"
#include "text/WordCleaner.h"

namespace {

// Columns: fixTicks, whether the noise set or nullptr is passed, the expected return (keep), the
// word after the call, and the expected changed flag. Clean2 trims quotes and commas at both ends
// and trailing periods and at signs. It turns backtick and 0x92 into an apostrophe when fixTicks
// is set, and returns false for a word shortened below 2 or found in the noise set.
TEST(Clean2, TrimsFixesTicksAndDropsNoise) {
  CMapStrToInt_StaticCache noise;
  noise.LoadNoiseWords();
  struct Case {
    std::string in;
    bool fixTicks;
    bool useNoise;
    bool keep;
    std::string out;
    bool changed;
  } cases[] = {
      {"'quoted'", true, false, true, "quoted", true},
      {",,ab,,", true, false, true, "ab", true},
      {"end.", true, false, true, "end", true},
      {"home@", true, false, true, "home", true},
      {"@home", true, false, true, "@home", false},  // a leading at sign stays
      {".net", true, false, true, ".net", false},    // leading periods are not Clean2's business
      {"don`t", true, false, true, "don't", true},
      {"don\x92t", true, false, true, "don't", true},
      {"don`t", false, false, true, "don`t", false},
      {"`tis`", true, false, true, "tis", true},
      {"x'", true, false, false, "x", true},    // shortened below 2
      {"'`'", true, false, false, "'", true},
      {"a", true, false, true, "a", false},     // nothing removed: the caller judges the length
      {"the", true, true, false, "the", false},
      {"the", true, false, true, "the", false},  // no noise set given
      {"'the'", true, true, false, "the", true},
      {"theory", true, true, true, "theory", false},
      {"themselves", true, true, true, "themselves", false},
      {"kind", true, true, true, "kind", false},
  };
  CWordCleaner cleaner;
  for (const Case& c : cases) {
    std::string word = c.in;
    // changed starts as the opposite of the expected value, so each case shows Clean2 actively
    // setting the flag one way or the other.
    bool changed = !c.changed;
    EXPECT_EQ(cleaner.Clean2(changed, word, c.useNoise ? &noise : nullptr, c.fixTicks), c.keep) << c.in;
    EXPECT_EQ(word, c.out) << c.in;
    EXPECT_EQ(changed, c.changed) << c.in;
  }
}

// FrontIsClean removes one leading character per call and returns false while it removes
// something. "''ab." takes two false calls to reach "ab.", then returns true. BackIsClean does the
// same at the end, but returns true once the word is shorter than 2, even after removing a
// character.
TEST(Clean2, FrontAndBackStepsRemoveOneCharacterAtATime) {
  CWordCleaner cleaner;
  bool changed = false;
  std::string word = "''ab.";
  EXPECT_FALSE(cleaner.FrontIsClean(changed, word));
  EXPECT_EQ(word, "'ab.");
  EXPECT_TRUE(changed);
  EXPECT_FALSE(cleaner.FrontIsClean(changed, word));
  EXPECT_TRUE(cleaner.FrontIsClean(changed, word));
  EXPECT_EQ(word, "ab.");
  EXPECT_FALSE(cleaner.BackIsClean(changed, word));
  EXPECT_TRUE(cleaner.BackIsClean(changed, word));
  EXPECT_EQ(word, "ab");
  word = "a.";
  EXPECT_TRUE(cleaner.BackIsClean(changed, word));  // shorter than 2 now
  EXPECT_EQ(word, "a");
}

// Each call removes one trailing colon and returns false, so "budget::" takes two steps. A leading
// colon stays, and an empty word is already clean.
TEST(WordCleaner, SearchTextLosesTrailingColonsOneAtATime) {
  CWordCleaner cleaner;
  std::string word = "budget::";
  int steps = 0;
  while (!cleaner.BackIsClean_UISearch(word)) ++steps;
  EXPECT_EQ(word, "budget");
  EXPECT_EQ(steps, 2);
  word = ":pdf";
  EXPECT_TRUE(cleaner.BackIsClean_UISearch(word));
  EXPECT_EQ(word, ":pdf");
  word.clear();
  EXPECT_TRUE(cleaner.BackIsClean_UISearch(word));
}

// Backtick and 0x92 become apostrophes, and true reports a change. On the second call nothing is
// left to replace, so it returns false.
TEST(WordCleaner, FixTicksReplacesBacktickAnd0x92) {
  CWordCleaner cleaner;
  std::string word = "`a\x92" "b'c";
  EXPECT_TRUE(cleaner.FixTicks(word));
  EXPECT_EQ(word, "'a'b'c");
  EXPECT_FALSE(cleaner.FixTicks(word));
}

// TrimPeriods returns whether a word is left. It always overwrites prefix, which starts as "stale"
// to prove that, with the part before the first ".." pair only when that part is a word of 2 to 39
// characters. "wait...then" gives "then" with prefix "wait". In "3...14" the single "3" is
// dropped, leaving ".14". In "abc..d" the rest "d" is too short, so the result is false and the
// prefix is cleared.
TEST(TrimPeriods, PeriodRules) {
  struct Case {
    std::string in;
    bool keep;
    std::string word;
    std::string prefix;
  } cases[] = {
      {"3.14", true, "3.14", ""},
      {"..net", true, "net", ""},
      {".5", true, ".5", ""},
      {"...5", true, ".5", ""},
      {"beta.build.final", true, "beta.build.final", ""},
      {"end...", true, "end", ""},
      {"end..", true, "end", ""},
      {"wait...then", true, "then", "wait"},
      {"3...14", true, ".14", ""},        // the part before the pair is one character
      {".5..xy", true, "xy", ".5"},
      {"a..b..cc", true, "b..cc", ""},    // only the first pair splits
      {"abc..d", false, "d", ""},         // the rest is too short: the prefix goes too
      {".5..x", false, "x", ""},
      {"....", false, "", ""},
      {"x.", false, "x", ""},
      {".x", false, "x", ""},
      {std::string(39, 'p') + "..ok", true, "ok", std::string(39, 'p')},
      {std::string(40, 'p') + "..ok", true, "ok", ""},  // a prefix of 40 is no word
  };
  CWordCleaner cleaner;
  for (const Case& c : cases) {
    std::string word = c.in;
    std::string prefix = "stale";
    EXPECT_EQ(cleaner.TrimPeriods(word, prefix), c.keep) << c.in;
    EXPECT_EQ(prefix, c.prefix) << c.in;
    // The word is checked only for kept cases. For dropped ones, only the return value and the
    // cleared prefix are fixed.
    if (c.keep) {
      EXPECT_EQ(word, c.word) << c.in;
    }
  }
}

// "..7z" keeps the one period before the digit, as ".5" does in TrimPeriods, while "ab.." loses
// both trailing periods. ".." trims to empty and returns false.
TEST(TrimPeriods, LeadAndTrailAlone) {
  CWordCleaner cleaner;
  std::string word = "..7z";
  EXPECT_TRUE(cleaner.TrimLeadPeriods(word));
  EXPECT_EQ(word, ".7z");
  word = "ab..";
  EXPECT_TRUE(cleaner.TrimTrailPeriods(word));
  EXPECT_EQ(word, "ab");
  word = "..";
  EXPECT_FALSE(cleaner.TrimLeadPeriods(word));
  EXPECT_EQ(word, "");
}

// The list holds 116 distinct lower-case words of 2 to 7 bytes, and each one is stored with value
// 1. LoadNoiseWords reports true only when it fills the set. Lookup is case-sensitive, so "The" is
// not noise.
TEST(NoiseWords, TheListIsFixedAndEveryWordPassesThePreFilter) {
  std::set<std::string_view> distinct(kNoiseWords.begin(), kNoiseWords.end());
  EXPECT_EQ(distinct.size(), 116u);
  CMapStrToInt_StaticCache noise;
  EXPECT_TRUE(noise.LoadNoiseWords());
  EXPECT_FALSE(noise.LoadNoiseWords());  // filled once
  EXPECT_EQ(noise.GetCount(), 116);
  for (std::string_view w : kNoiseWords) {
    EXPECT_GE(w.size(), 2u);
    EXPECT_LE(w.size(), 7u);
    EXPECT_TRUE(CMapStrToInt_StaticCache::PossibleMatch(w[0], static_cast<int>(w.size()))) << w;
    EXPECT_TRUE(noise.IsNoiseWord(w)) << w;
    int value = 0;
    EXPECT_TRUE(noise.Lookup(w, value));
    EXPECT_EQ(value, 1);
  }
  EXPECT_FALSE(noise.IsNoiseWord("theory"));
  EXPECT_FALSE(noise.IsNoiseWord("The"));  // the set is lower case
  EXPECT_FALSE(noise.IsNoiseWord(""));
}

// PossibleMatch(first, length) passes only when the length is below the bound for that first byte.
// For example, 'a' passes at 7 and fails at 8, and 'r' passes at 2 and fails at 3. A bound of 0
// means the byte never passes, as with upper case, digits, ':' and 0x92.
TEST(NoiseWords, PossibleMatchBounds) {
  struct Case {
    char first;
    int bound;  // a word passes when shorter than this; 0: never
  } cases[] = {
      {'a', 8}, {'b', 8}, {'h', 8}, {'t', 8}, {'s', 7}, {'c', 6}, {'m', 6}, {'n', 6}, {'o', 6},
      {'u', 6}, {'w', 6}, {'d', 5}, {'e', 5}, {'f', 5}, {'i', 5}, {'j', 5}, {'l', 5}, {'v', 5},
      {'y', 5}, {'g', 4}, {'r', 3}, {'k', 0}, {'p', 0}, {'q', 0}, {'x', 0}, {'z', 0}, {'T', 0},
      {'1', 0}, {':', 0}, {'\x92', 0},
  };
  for (const Case& c : cases) {
    // The cast to unsigned char passes 0x92 as 146, not as a negative char value.
    const auto first = static_cast<unsigned char>(c.first);
    if (c.bound > 0) {
      // Only bounds above 0 are probed one below, since a length of -1 has no meaning for a bound
      // of 0.
      EXPECT_TRUE(CMapStrToInt_StaticCache::PossibleMatch(first, c.bound - 1)) << c.first;
    }
    EXPECT_FALSE(CMapStrToInt_StaticCache::PossibleMatch(first, c.bound)) << c.first;
  }
}

}  // namespace
