// Wildcards, the sortable text list and the growable buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/SortableStringArray.h"
#include "util/StrAlloc.h"
#include "util/StringPattern.h"

namespace {

// * matches any run, including an empty one, and a match must cover the whole text, so "abc"
// against "ab" fails.
TEST(CStringPattern, Matches) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"abc", "abc", true},
      {"abc", "ABC", false},  // case counts
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abc", "*", true},
      {"", "*", true},
      {"", "", true},
      {"", "?", false},
      {"abc", "a*", true},
      {"abc", "*c", true},
      {"abc", "**b**", true},
      {"abc", "a*b*c", true},
      {"aXbYc", "a*b*c", true},
      {"abcbxd", "*b?d", true},
      {"abcbd", "*b?d", false},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*x", false},
      {"/home/bob/desktop/", "*/desktop/", true},
      {"/home/bob/desktop/x/", "*/desktop/", false},
      {"/home/bob/desktop/x/", "/home/?ob/*", true},
      {"café", "caf?", true},  // one character, two bytes
      {"café", "caf??", false},
      {"naïve", "na?ve", true},
      {"a\xff" "b", "a?b", true},  // a stray byte is one character
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*b", false},
  };
  // In "abcbd" the last b is followed by one character only, so "b?d" cannot fit, while "abcbxd"
  // places b, x, d. The forty-a row can never match because its pattern ends in b.
  for (const Case& c : cases) {
    EXPECT_EQ(CStringPattern::StringMatchesPattern(c.text, c.pattern), c.match)
        << "[" << c.text << "] against [" << c.pattern << "]";
  }
  // HasWildcards reports whether * or ? appears anywhere.
  EXPECT_TRUE(CStringPattern::HasWildcards("*.txt"));
  EXPECT_TRUE(CStringPattern::HasWildcards("a?"));
  EXPECT_FALSE(CStringPattern::HasWildcards("/home/me/"));
}

TEST(CSortableStringArray, SortNoCaseKeepsTiesInOrder) {
  CSortableStringArray list;
  for (const char* s : {"banana", "apple", "Cherry", "Apple", "_x", "cherry", "B"}) list.Add(s);
  // SortNoCase ignores case and is stable: apple before Apple and Cherry before cherry keep their
  // input order.
  list.SortNoCase();
  // "_" sorts before letters, as it does against lower case.
  EXPECT_EQ(list, (CSortableStringArray{"_x", "apple", "Apple", "B", "banana", "Cherry", "cherry"}));
}

TEST(CSortableStringArray, SortLeadingIntLargestFirstAsRealNumbers) {
  CSortableStringArray list{"28672-def+14336", "9-small", "abc", "30720-abc+10240",
                            "100.5-y",         "-5-neg",  "1e3-w", " 12-blank"};
  // Sorts from largest leading number to smallest, reading each as a real number. 1e3 counts as
  // 1000 and beats 100.5, a leading space is skipped, and text with no number counts as 0, so abc
  // lands between 9 and -5.
  list.Sort_LeadingInt();
  EXPECT_EQ(list, (CSortableStringArray{"30720-abc+10240", "28672-def+14336", "1e3-w", "100.5-y", " 12-blank",
                                        "9-small", "abc", "-5-neg"}));
  EXPECT_DOUBLE_EQ(CSortableStringArray::LeadingNumber("42"), 42.0);
  EXPECT_DOUBLE_EQ(CSortableStringArray::LeadingNumber("12abc-3"), 12.0);
  EXPECT_DOUBLE_EQ(CSortableStringArray::LeadingNumber(""), 0.0);
}

TEST(CStrAlloc, GrowsByItsFactorAndKeepsText) {
  // Starts at 1024 bytes and doubles whenever the text outgrows the capacity.
  CStrAlloc buffer(1024, 2.0);
  EXPECT_EQ(buffer.GetCapacity(), 1024u);
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    std::string word = "word" + std::to_string(i);
    buffer.Append(word);
    buffer.Append(' ');
    expected += word + ' ';
  }
  EXPECT_EQ(buffer.Str(), expected);
  EXPECT_EQ(buffer.GetLength(), expected.size());
  // The words and spaces total 60 + 630 + 1600 = 2290 bytes, which is past 2048, so the capacity
  // doubles twice.
  EXPECT_EQ(buffer.GetCapacity(), 4096u) << expected.size() << " bytes after 1024 doubling";

  // Empty clears the text but keeps the capacity.
  buffer.Empty();
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(buffer.GetCapacity(), 4096u);

  buffer.Append(std::string(10000, 'x'));  // one append past several doublings
  // 10000 bytes need 4096 to double to 8192 and then to 16384, all within one call.
  EXPECT_EQ(buffer.GetCapacity(), 16384u);
  // Take hands over the text and leaves the buffer empty.
  std::string taken = buffer.Take();
  EXPECT_EQ(taken.size(), 10000u);
  EXPECT_TRUE(buffer.IsEmpty());
}

}  // namespace
