// The arithmetic behind the progress window: estimates, bar, throttling,
// and fitting texts into a terminal line.
#include <gtest/gtest.h>

#include "progress/ProgressMath.h"
#include "progress/ProgressMessages.h"

using namespace progress;
using std::chrono::milliseconds;

// RemainingText uses the largest unit that fits at least once and floors the value. 3700 s is "1
// Hour" and 3599 s is "59 Minutes". A count of exactly 1 takes the singular. Zero seconds gives
// the "nearly completed" text instead of a count.
TEST(RemainingText, LargestWholeUnitWithPlural) {
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {3700, "1 Hour remaining"},    {7200, "2 Hours remaining"},   {3599, "59 Minutes remaining"},
      {125, "2 Minutes remaining"},  {60, "1 Minute remaining"},    {45, "45 Seconds remaining"},
      {1, "1 Second remaining"},     {0, "Please Wait, nearly completed..."},
  };
  // Streaming the seconds into the assertion shows which case failed.
  for (const auto& c : cases) EXPECT_EQ(RemainingText(c.seconds), c.text) << c.seconds;
}

// barPos is in tenths of a percent (0 to 1000), and the threshold is in whole percent. 169 is 16
// %, which is below 17, so nothing is estimated. 170 is 17 %, so an estimate is made.
TEST(TimeEstimateText, ExtrapolatesFromElapsedAndBar) {
  struct Case {
    int64_t elapsed;
    int barPos;
    int threshold;
    const char* text;
  } cases[] = {
      // 25 % after 1233 s: 4 x 1233 + 1 - 1233 = 3700 s left.
      {1233, 250, 17, "1 Hour remaining"},
      {124, 500, 17, "2 Minutes remaining"},
      {45, 500, 17, "45 Seconds remaining"},
      // Below the threshold nothing is extrapolated yet; the bar's tenths
      // do not count towards the percent.
      {30, 169, 17, "<Calculating Time Remaining>"},
      {30, 170, 17, "2 Minutes remaining"},
      // A full bar is "nearly completed", not "1 Second".
      {600, 1000, 17, "Please Wait, nearly completed..."},
      // An empty bar cannot be extrapolated even with a zero threshold.
      {30, 5, 0, "<Calculating Time Remaining>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeEstimateText(c.elapsed, c.barPos, c.threshold), c.text) << c.elapsed << "s at " << c.barPos;
  }
}

// A bar at 0 gives no rate to extrapolate from. Here the result only has to be finite, greater
// than the elapsed time, and no more than 10^12 seconds.
TEST(RemainingSeconds, BarelyMovedBarDoesNotOverflow) {
  int64_t left = RemainingSeconds(1000000, 0);
  EXPECT_GT(left, 1000000);
  EXPECT_LE(left, int64_t(1e12));
}

// Rounds half up to whole seconds: 1499 ms gives 1, 1500 ms gives 2, and 400 ms gives 0.
TEST(ElapsedSeconds, RoundsToWholeSeconds) {
  TimePoint t0{};
  EXPECT_EQ(ElapsedSeconds(t0, t0 + milliseconds(1499)), 1);
  EXPECT_EQ(ElapsedSeconds(t0, t0 + milliseconds(1500)), 2);
  EXPECT_EQ(ElapsedSeconds(t0, t0 + milliseconds(400)), 0);
}

// TextStamps holds a separate last-sent time for each throttled kind. A text of that kind passes
// only if at least 212 ms have gone by since that time.
TEST(TakeTextSlot, EachKindHasItsOwn212msWindow) {
  TextStamps stamps;
  // Starting an hour past the clock's zero puts the first call outside any window that could begin
  // at zero.
  TimePoint t0 = TimePoint{} + std::chrono::hours(1);
  EXPECT_TRUE(TakeTextSlot(stamps, pmMainLine, false, t0));
  EXPECT_FALSE(TakeTextSlot(stamps, pmMainLine, false, t0 + milliseconds(100)));
  // Other kinds are not held back by the main line.
  EXPECT_TRUE(TakeTextSlot(stamps, pmSecondLine, false, t0 + milliseconds(100)));
  EXPECT_TRUE(TakeTextSlot(stamps, pmStatusLine, false, t0 + milliseconds(100)));
  // The status line went out at 100 ms, so at 200 ms it is only 100 ms into its own window.
  EXPECT_FALSE(TakeTextSlot(stamps, pmStatusLine, false, t0 + milliseconds(200)));
  // The window is measured from the last text that went out, not the dropped one.
  EXPECT_FALSE(TakeTextSlot(stamps, pmMainLine, false, t0 + milliseconds(211)));
  // At exactly 212 ms after the last sent main line, the window has ended, so the text passes.
  EXPECT_TRUE(TakeTextSlot(stamps, pmMainLine, false, t0 + milliseconds(212)));
  // Titles and file names are never throttled.
  EXPECT_TRUE(TakeTextSlot(stamps, pmTitle, false, t0 + milliseconds(212)));
  EXPECT_TRUE(TakeTextSlot(stamps, pmTitle, false, t0 + milliseconds(213)));
  // File-size texts pass without throttling, just like titles.
  EXPECT_TRUE(TakeTextSlot(stamps, pmSizeFile, false, t0 + milliseconds(213)));
}

// With noLatency the text passes at 50 ms and the window restarts from 50 ms. At 220 ms only 170
// ms have gone by, so it is refused. At 262 ms 212 ms have gone by, so it passes.
TEST(TakeTextSlot, NoLatencyPassesAndRestartsTheWindow) {
  TextStamps stamps;
  TimePoint t0 = TimePoint{} + std::chrono::hours(1);
  EXPECT_TRUE(TakeTextSlot(stamps, pmMainLine, false, t0));
  EXPECT_TRUE(TakeTextSlot(stamps, pmMainLine, true, t0 + milliseconds(50)));
  EXPECT_FALSE(TakeTextSlot(stamps, pmMainLine, false, t0 + milliseconds(220)));
  EXPECT_TRUE(TakeTextSlot(stamps, pmMainLine, false, t0 + milliseconds(262)));
}

TEST(BarRules, RangeEnd) {
  EXPECT_EQ(BarRangeEnd(50, 100), 1000);
  EXPECT_EQ(BarRangeEnd(5, 6), 60);
  EXPECT_EQ(BarRangeEnd(50, -1), 450);
}

// The percent is scaled to tenths and clamped to 0..1000, so 250 gives 1000 and -5 gives 0. A
// lower target is ignored unless the third argument allows going backward.
TEST(BarRules, MovesNeverBackwardUnlessAllowed) {
  EXPECT_EQ(MovedBarPos(200, 45, false), 450);
  EXPECT_EQ(MovedBarPos(450, 30, false), 450);
  EXPECT_EQ(MovedBarPos(450, 30, true), 300);
  EXPECT_EQ(MovedBarPos(0, 250, false), 1000);
  EXPECT_EQ(MovedBarPos(300, -5, true), 0);
}

// Each tick adds the step in tenths. The result stops at the range end and never goes past 1000. A
// step of 0 leaves the bar where it is.
TEST(BarRules, TickCreepsUpToTheRangeEnd) {
  EXPECT_EQ(TickedBarPos(100, 450, 8), 108);
  EXPECT_EQ(TickedBarPos(445, 450, 8), 450);
  EXPECT_EQ(TickedBarPos(450, 450, 8), 450);
  EXPECT_EQ(TickedBarPos(995, 1500, 8), 1000);
  EXPECT_EQ(TickedBarPos(100, 450, 0), 100);
}

// The position is start + (end - start) × done / total. For example, 200 + 800 × 50 / 100 = 600.
// When done exceeds total, the result clamps to the end. When total is 0, the bar stays at the
// start.
TEST(BarRules, FileSizeFillsTheRestOfTheRange) {
  EXPECT_EQ(FileSizeBarPos(200, 1000, 50, 100), 600);
  EXPECT_EQ(FileSizeBarPos(200, 1000, 0, 100), 200);
  EXPECT_EQ(FileSizeBarPos(200, 1000, 500, 100), 1000);
  EXPECT_EQ(FileSizeBarPos(200, 600, 50, 100), 400);
  EXPECT_EQ(FileSizeBarPos(200, 1000, 50, 0), 200);
}

TEST(ComposeSecondLine, EstimateInBrackets) {
  EXPECT_EQ(ComposeSecondLine("Scanning", "2 Minutes remaining"), "Scanning (2 Minutes remaining)");
  EXPECT_EQ(ComposeSecondLine("", "2 Minutes remaining"), "2 Minutes remaining");
  EXPECT_EQ(ComposeSecondLine("Scanning", ""), "Scanning");
}

// The shortened path is exactly 24 columns wide. It keeps the head and the tail around "...". Text
// that already fits comes back unchanged.
TEST(TextFitting, ShortenMiddleKeepsBothEnds) {
  std::string path = "/home/me/Documents/reports/2023/budget-final.xlsx";
  std::string shortened = ShortenMiddle(path, 24);
  EXPECT_EQ(TextWidth(shortened), 24u);
  EXPECT_EQ(shortened.substr(0, 6), "/home/");
  EXPECT_NE(shortened.find("..."), std::string::npos);
  EXPECT_EQ(shortened.substr(shortened.size() - 10), "final.xlsx");
  EXPECT_EQ(ShortenMiddle("/short/", 24), "/short/");
}

TEST(TextFitting, NeverSplitsAUtf8Character) {
  std::string name = "/home/me/\xC3\xA9t\xC3\xA9/r\xC3\xA9sum\xC3\xA9-\xE2\x80\x99-\xC3\xA9\xC3\xA9\xC3\xA9.txt";
  // Every width smaller than the full text is tried, so a cut point lands inside each multibyte
  // character at least once.
  for (size_t width = 1; width < TextWidth(name); ++width) {
    for (const std::string& s : {ShortenMiddle(name, width), CutToWidth(name, width)}) {
      EXPECT_LE(TextWidth(s), width);
      // Every lead byte is followed by the right number of continuation bytes.
      for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The sequence length comes from the lead byte: below 0x80 is one byte, below 0xE0 is two,
        // below 0xF0 is three, and anything else is four.
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ASSERT_LE(i + len, s.size()) << "cut inside a character at width " << width;
        // Each continuation byte must have its top two bits set to 10.
        for (size_t k = 1; k < len; ++k) ASSERT_EQ(static_cast<unsigned char>(s[i + k]) & 0xC0, 0x80);
        i += len;
      }
    }
  }
}
