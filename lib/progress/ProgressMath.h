// The arithmetic of a progress window, kept apart from threads and drawing:
// when a text may go out, where the bar stands, and what the time estimate
// says. Everything here is a plain function of its arguments.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace progress {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// Texts of one kind reach the window at most this often; long loops poll
// for progress and cancellation at this pace too.
constexpr int kTickMs = 212;
constexpr std::chrono::milliseconds kTextInterval{kTickMs};
// The worker takes a message of its reply queue at most this often.
constexpr std::chrono::milliseconds kPumpInterval{124};
// The bar counts tenths of a percent.
constexpr int kBarMax = 1000;
// Above this range end (in tenths) the bar no longer means "percent of the
// work", so no time estimate is shown.
constexpr int kEstimateRangeLimit = 2000;

// True when nothing happened yet or at least `interval` has passed since.
bool IntervalPassed(std::optional<TimePoint> last, TimePoint now, std::chrono::milliseconds interval);

// When the last main-line, second-line and status-line texts went out.
struct TextStamps {
  std::optional<TimePoint> main;
  std::optional<TimePoint> second;
  std::optional<TimePoint> status;
};

// Whether a text of display `type` goes to the window now. Main, second and
// status lines are dropped within kTextInterval of the last text of their
// kind, unless `noLatency`; other types always go. A text that goes
// refreshes its stamp.
bool TakeTextSlot(TextStamps& stamps, int type, bool noLatency, TimePoint now);

// The range end in tenths: the bound times 10, or the percent plus 400 when
// there is no bound (-1).
int BarRangeEnd(int percent, int bound);
// The bar after a move to `percent`: never backwards unless allowed.
int MovedBarPos(int current, int percent, bool allowBackwards);
// The bar after a timer tick: forward by `increment`, not past the range end.
int TickedBarPos(int pos, int rangeEnd, int increment);
// The bar measured by a growing file: its share of the expected size, laid
// over the part of the range between `basePos` and the range end.
int FileSizeBarPos(int basePos, int rangeEnd, int64_t size, int64_t expectedSize);

// Seconds left when `elapsedSec` gave `percent` percent, truncated.
int64_t RemainingSeconds(int64_t elapsedSec, int percent);
// "2 Minutes remaining", "1 Hour remaining", ...: the largest whole unit
// only; "Please Wait, nearly completed..." below one second.
std::string RemainingText(int64_t remainingSec);
// The time line for a bar at `barPos` after `elapsedSec`: a calculating
// notice until the bar passes `threshold` percent, then the estimate.
std::string TimeEstimateText(int64_t elapsedSec, int barPos, int threshold);
// Whole seconds, rounded, between two instants.
int64_t ElapsedSeconds(TimePoint start, TimePoint now);

// The second line as shown: the kept text with the estimate in brackets.
std::string ComposeSecondLine(const std::string& text, const std::string& estimate);

// Width in terminal columns, counted as UTF-8 characters.
size_t TextWidth(const std::string& text);
// The first `width` characters of `text`, never splitting a character.
std::string CutToWidth(const std::string& text, size_t width);
// `text` shortened to `width` characters by an ellipsis in the middle, so
// both the root and the file name of a path stay visible.
std::string ShortenMiddle(const std::string& text, size_t width);

}  // namespace progress
