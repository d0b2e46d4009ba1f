// The arithmetic of a progress window: throttling, bar positions, estimates.
#include "progress/ProgressMath.h"

#include <algorithm>
#include <cmath>

#include "progress/ProgressMessages.h"
#include "util/Format.h"

namespace progress {

// An empty `last` counts as passed, so the first text or poll of a kind always goes out.
bool IntervalPassed(std::optional<TimePoint> last, TimePoint now, std::chrono::milliseconds interval) {
  return !last || now - *last >= interval;
}

bool TakeTextSlot(TextStamps& stamps, int type, bool noLatency, TimePoint now) {
  std::optional<TimePoint>* stamp = nullptr;
  switch (type) {
    case pmMainLine: stamp = &stamps.main; break;
    case pmSecondLine: stamp = &stamps.second; break;
    case pmStatusLine: stamp = &stamps.status; break;
    // Title, size-file and any unknown types have no stamp, so they are never throttled.
    default: return true;
  }
  // A dropped text leaves the old stamp, so the interval still runs from the last text that went
  // out.
  if (!noLatency && !IntervalPassed(*stamp, now, kTextInterval)) return false;
  *stamp = now;
  return true;
}

int BarRangeEnd(int percent, int bound) {
  // Percent 30 with no bound gives 430, which is room to creep past the reported percent; bound 50
  // gives 500.
  if (bound == -1) return percent + 400;
  return bound * 10;
}

int MovedBarPos(int current, int percent, bool allowBackwards) {
  // Percent 150 becomes 1000; at current 500, percent 40 stays at 500 unless backwards moves are
  // allowed.
  int target = std::clamp(percent, 0, 100) * 10;
  if (target < current && !allowBackwards) return current;
  return target;
}

int TickedBarPos(int pos, int rangeEnd, int increment) {
  // The range end may pass kBarMax, but the bar itself never does: pos 990, range 1400, increment
  // 25 gives 1000.
  int end = std::min(rangeEnd, kBarMax);
  if (pos >= end || increment <= 0) return pos;
  return std::min(pos + increment, end);
}

int FileSizeBarPos(int basePos, int rangeEnd, int64_t size, int64_t expectedSize) {
  int end = std::min(rangeEnd, kBarMax);
  // With no expected size, or no room left above the base, the bar stays at its base.
  if (expectedSize <= 0 || end <= basePos) return basePos;
  // Base 200, range end 800, size 30 of 120 gives share 0.25 and position 350; a file larger than
  // expected stops at the end.
  double share = std::clamp(static_cast<double>(size) / static_cast<double>(expectedSize), 0.0, 1.0);
  return basePos + static_cast<int>((end - basePos) * share);
}

int64_t RemainingSeconds(int64_t elapsedSec, int percent) {
  // The tiny addend keeps 100 percent just below a whole second, so a
  // finished bar reads "nearly completed" rather than "1 Second".
  double remaining = 100.0 / (percent + 0.00000001) * static_cast<double>(elapsedSec) + 1.0 -
                     static_cast<double>(elapsedSec);
  // A bar that has barely moved gives absurd figures; cap them rather than
  // overflow the conversion.
  remaining = std::clamp(remaining, 0.0, 1e12);
  // Elapsed 10 at 50 percent yields 10.999999996, truncated to 10.
  return static_cast<int64_t>(remaining);
}

namespace {

std::string CountOf(int64_t n, const char* unit) {
  return StrFormat("%lld %s%s remaining", static_cast<long long>(n), unit, n == 1 ? "" : "s");
}

}  // namespace

// Only the largest unit counts: 3700 seconds reads "1 Hour remaining" and 125 reads "2 Minutes
// remaining".
std::string RemainingText(int64_t remainingSec) {
  if (remainingSec / 3600 >= 1) return CountOf(remainingSec / 3600, "Hour");
  if (remainingSec / 60 >= 1) return CountOf(remainingSec / 60, "Minute");
  if (remainingSec >= 1) return CountOf(remainingSec, "Second");
  return "Please Wait, nearly completed...";
}

std::string TimeEstimateText(int64_t elapsedSec, int barPos, int threshold) {
  int percent = barPos / 10;
  // At 0 percent nothing can be extrapolated, whatever the threshold says.
  if (percent <= threshold - 1 || percent <= 0) return "<Calculating Time Remaining>";
  // Bar 57 is 5 percent; with threshold 10 the notice shows, since 5 <= 9.
  return RemainingText(RemainingSeconds(elapsedSec, percent));
}

int64_t ElapsedSeconds(TimePoint start, TimePoint now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
  // The result is rounded half away from zero: 1500 ms gives 2 and 1499 ms gives 1.
  return static_cast<int64_t>(std::llround(static_cast<double>(ms) / 1000.0));
}

std::string ComposeSecondLine(const std::string& text, const std::string& estimate) {
  if (estimate.empty()) return text;
  if (text.empty()) return estimate;
  return text + " (" + estimate + ")";
}

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset where character number `n` begins (or the end).
size_t OffsetOfChar(const std::string& text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only lead bytes are counted, so the returned offset always falls on the start of a
    // character.
    if (IsContinuationByte(text[i])) continue;
    if (seen == n) return i;
    ++seen;
  }
  return text.size();
}

}  // namespace

size_t TextWidth(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return !IsContinuationByte(c); }));
}

std::string CutToWidth(const std::string& text, size_t width) {
  return text.substr(0, OffsetOfChar(text, width));
}

std::string ShortenMiddle(const std::string& text, size_t width) {
  size_t have = TextWidth(text);
  if (have <= width) return text;
  static const std::string kEllipsis = "...";
  // With four or fewer columns the ellipsis would leave no room for text, so the text is simply
  // cut.
  if (width <= kEllipsis.size() + 1) return CutToWidth(text, width);
  size_t keep = width - kEllipsis.size();
  size_t head = keep / 2;
  // The tail gets the odd character: at width 10, 7 remain, giving 3 in front and 4 behind.
  size_t tail = keep - head;
  return text.substr(0, OffsetOfChar(text, head)) + kEllipsis + text.substr(OffsetOfChar(text, have - tail));
}

}  // namespace progress
