// CCleanupText::CleanUp: line ends and control characters of display text.
#include <gtest/gtest.h>

#include <string>

#include "text/CleanupText.h"

namespace {

TEST(CleanUp, LineEndsAndControlCharacters) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    bool expand;
    std::string out;
  } cases[] = {
      {"a\nb", false, "a\r\nb"},
      {"a\r\nb", false, "a\r\nb"},  // a pair stays one line break
      {"a\rb", false, "a\r\nb"},
      {"a\r\r\nb", false, "a\r\n\r\nb"},
      {"a\n\nb", false, "a\r\n\r\nb"},
      {"a\r", false, "a\r"},  // a carriage return at the end gets no line feed
      {"a\r\x05\nb", false, "a\r\nb"},  // dropped bytes do not count as the next byte
      {"a\r\tb", true, "a\r    b"},
      {"a\r\tb", false, "a\r\nb"},     // the tab is dropped, so b is next
      {"a\tb", true, "a    b"},
      {"a\tb", false, "ab"},
      {"a\x0c" "b\x01" "c\x1f", true, "a\r\nb\r\nc\r\n"},
      {"a\x0c" "b\x17" "c", false, "abc"},
      {"a\x04\x08\x0b\x0e\x16\x18\x1b" "b", true, "ab"},
      {"a\r\x0c" "b", true, "a\r\n\r\nb"},
      {"x\0y\x80\xff\x92"s, false, "x\0y\x80\xff\x92"s},  // kept as they are
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    const int n = CCleanupText::CleanUp(text, c.expand);
    EXPECT_EQ(text, c.out);
    EXPECT_EQ(n, static_cast<int>(c.out.size()));
  }
}

TEST(CleanUp, EmptyTextAndTextThatMoreThanDoubles) {
  std::string empty;
  EXPECT_EQ(CCleanupText::CleanUp(empty, true), 0);
  EXPECT_EQ(empty, "");

  // Far more growth than the usual tenth: every line feed doubles, every
  // tab becomes four bytes.
  std::string feeds(10000, '\n');
  EXPECT_EQ(CCleanupText::CleanUp(feeds, false), 20000);
  for (size_t i = 0; i < feeds.size(); i += 2) ASSERT_EQ(feeds.compare(i, 2, "\r\n"), 0);
  std::string tabs(10000, '\t');
  EXPECT_EQ(CCleanupText::CleanUp(tabs, true), 40000);
  EXPECT_EQ(tabs, std::string(40000, ' '));
}

}  // namespace
