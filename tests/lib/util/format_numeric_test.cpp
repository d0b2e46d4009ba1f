// Thousands separators, short sizes and the partial-load note.
#include <gtest/gtest.h>

#include <string>

#include "util/FormatNumeric.h"

namespace {

// The expected texts round to the given decimals first, then group the integer part in threes with
// commas, then pad on the left with spaces up to width; a longer result is never cut.
TEST(CFormatNumeric, FormatD) {
  struct Case {
    double value;
    int decimals;
    int width;
    const char* text;
  };
  // 999.996 at two decimals rounds to 1000.00 before grouping, which is why a comma appears;
  // -0.001 rounds to zero and loses its sign.
  const Case cases[] = {
      {0, 0, 0, "0"},
      {999, 0, 0, "999"},
      {1000, 0, 0, "1,000"},
      {1234567.891, 2, 0, "1,234,567.89"},
      {999.996, 2, 0, "1,000.00"},  // rounding adds a digit group
      {-1234.5, 1, 0, "-1,234.5"},
      {-999, 0, 0, "-999"},
      {-0.001, 2, 0, "0.00"},        // no "-0.00"
      {2.5e9, 0, 0, "2,500,000,000"},
      {12345.678, 0, 0, "12,346"},
      {0.3, 3, 0, "0.300"},
      {42, 0, 6, "    42"},
      {1234, 0, 3, "1,234"},          // wider than the minimum: not cut
      {1234.5, 1, 10, "   1,234.5"},
      {7, -2, 0, "7"},                // negative decimals read as none
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFormatNumeric::Format_d(c.value, c.decimals, c.width), c.text)
        << c.value << " " << c.decimals << " " << c.width;
  }
}

TEST(CFormatNumeric, FormatI) {
  EXPECT_EQ(CFormatNumeric::Format_i(0), "0");
  EXPECT_EQ(CFormatNumeric::Format_i(100), "100");
  EXPECT_EQ(CFormatNumeric::Format_i(123456), "123,456");
  EXPECT_EQ(CFormatNumeric::Format_i(-1234567), "-1,234,567");
  // INT64_MIN has no positive counterpart, so this row checks that all of its digits are still
  // produced.
  EXPECT_EQ(CFormatNumeric::Format_i(INT64_MIN), "-9,223,372,036,854,775,808");
  EXPECT_EQ(CFormatNumeric::Format_i(5, 3), "  5");
}

TEST(CFormatNumeric, SmartSizeLimitsAndUnits) {
  struct Case {
    double kb;
    const char* text;
  };
  // Input is in KB. A value moves to the next unit only when it is above 1024 of the current one,
  // so 1 KB prints as 1,024 bytes and 1536 KB as 1.50 MB, each with a leading space.
  const double kGB = 1024.0 * 1024.0;
  const double kTB = kGB * 1024.0;
  const Case cases[] = {
      {0, " 0 bytes"},
      {0.5, " 512 bytes"},
      {1, " 1,024 bytes"},               // 1 KB is not above 1
      {1.5, " 1.50 KB"},
      {20, " 20.00 KB"},
      {1024, " 1,024.00 KB"},            // not above 1024
      {1536, " 1.50 MB"},
      {kGB, " 1,024.00 MB"},
      {kGB * 2.5, " 2.50 GB"},
      {kTB, " 1,024.00 GB"},
      {kTB * 3, " 3.00 TB"},
      {kTB * 2048, " 2,048.00 TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(CFormatNumeric::SmartSize(c.kb), c.text) << c.kb;
}

TEST(CFormatNumeric, PartialLoadText) {
  struct Case {
    double percent;
    const char* share;
  };
  // Values below 0.01 show "<0.01" and values below 1 show two decimals; from 1 on the value is
  // rounded to a whole number. Anything under 100 stops at 99, so 98.6 and 99.99 both give 99.
  const Case cases[] = {
      {0, "<0.01"},   {0.0099, "<0.01"}, {0.01, "0.01"}, {0.5, "0.50"},
      {0.999, "1.00"}, {1, "1"},          {45.4, "45"},   {98.6, "99"},
      {99, "99"},     {99.99, "99"},     {100, "100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFormatNumeric::GenPartialLoadText(c.percent),
              std::string("Loaded ") + c.share + "% of file (Click to Load Full Text)")
        << c.percent;
  }
}

}  // namespace
