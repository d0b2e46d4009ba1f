// FILETIME values and their local-time text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "util/FileTimeConvert.h"

namespace {

// Switches TZ for the object's lifetime and restores or unsets it afterwards. tzset runs after
// each change so that local-time conversions see the new zone.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// FILETIME of the Unix epoch: 11,644,473,600 seconds after 1601, times 10,000,000 ticks of 100 ns
// per second.
constexpr uint64_t kUnixEpochFT = 116444736000000000ull;

TEST(CFileTimeConvert, ToFTFromPosixTimes) {
  EXPECT_EQ(CFileTimeConvert::ToFT(timespec{0, 0}), kUnixEpochFT);
  // One second adds 10,000,000 ticks and 500 ns adds 5. Times at or before 1601 clamp to 0.
  // Converting back truncates, so 1.9999999 s gives 1.
  EXPECT_EQ(CFileTimeConvert::ToFT(timespec{1, 500}), kUnixEpochFT + 10'000'000 + 5);
  EXPECT_EQ(CFileTimeConvert::ToFT(-11644473600LL, 0), 0u);  // 1601-01-01
  EXPECT_EQ(CFileTimeConvert::ToFT(-20000000000LL, 0), 0u);  // before 1601
  EXPECT_EQ(CFileTimeConvert::ToUnixSeconds(kUnixEpochFT + 19'999'999), 1);
}

TEST(CFileTimeConvert, FromFTInUtc) {
  TimeZone utc("UTC");
  struct Case {
    int64_t unixSeconds;
    const char* text;
  };
  // The fourth row works out to 1709640429, one hour before the second row, so hour 12 shows as 12
  // PM, while midnight rows show 12 AM. The month has no leading zero, the day has two digits, and
  // two spaces come before the time.
  const Case cases[] = {
      {0, "1/01/1970  12:00:00AM"},
      {1709644029, "3/05/2024  1:07:09PM"},
      {1009758600, "12/31/2001  12:30:00AM"},
      {1709644029 - 13 * 3600 + 12 * 3600, "3/05/2024  12:07:09PM"},
      {-2208988800, "1/01/1900  12:00:00AM"},   // the first second that is written as itself
      {-2208988801, "1/01/1900  12:00:00PM"},   // before 1900
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFileTimeConvert::FromFT(CFileTimeConvert::ToFT(c.unixSeconds)), c.text) << c.unixSeconds;
  }
  // FILETIME 0 and the largest value give the same fallback text as times before 1900.
  EXPECT_EQ(CFileTimeConvert::FromFT(0), "1/01/1900  12:00:00PM");
  EXPECT_EQ(CFileTimeConvert::FromFT(0xFFFFFFFFFFFFFFFFull), "1/01/1900  12:00:00PM");
}

TEST(CFileTimeConvert, FromFTUsesLocalTime) {
  // EST5 is a fixed five hours behind UTC with no daylight rule, so the epoch falls at 7 PM on the
  // day before.
  TimeZone eastern("EST5");
  EXPECT_EQ(CFileTimeConvert::FromFT(kUnixEpochFT), "12/31/1969  7:00:00PM");
}

TEST(CFileTimeConvert, ToDisplayTextGivesOneFormForEitherEngine) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"2026-12-13 05:19:31", "12/13/2026  5:19:31AM"},         // the server's text of a timestamp
      {"2026-12-13 17:19:31.250000", "12/13/2026  5:19:31PM"},  // fractions dropped
      {"2024-03-05 00:07:09", "3/05/2024  12:07:09AM"},
      {"2024-03-05 12:00:00", "3/05/2024  12:00:00PM"},
      {"12/13/2026  5:19:31AM", "12/13/2026  5:19:31AM"},       // already the program's form
      {"", ""},
      {"2026-13-01 00:00:00", "2026-13-01 00:00:00"},           // no date: left as it is
      {"2026-12-13", "2026-12-13"},
  };
  // Text in the form year-month-day hour:minute:second, with any fraction, becomes the program's
  // 12-hour form. Anything else, including an impossible month, comes back unchanged.
  for (const Case& c : cases) EXPECT_EQ(CFileTimeConvert::ToDisplayText(c.stored), c.shown) << c.stored;
}

}  // namespace
