// FILETIME to and from POSIX times, and to the local-time text.
#include "util/FileTimeConvert.h"

#include <cstdio>
#include <limits>

#include "util/Format.h"

namespace {

std::string FormatLocal(int month, int day, int year, int hour24, int minute, int second) {
  // Hour 0 shows as 12 (AM), 12 as 12 (PM), and 13 as 1 (PM).
  const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
  // The month is unpadded, day, minutes and seconds take two digits, and two blanks part date from
  // time.
  return StrFormat("%d/%.2d/%.2d  %d:%.2d:%.2d%cM", month, day, year, hour12, minute, second,
                   hour24 < 12 ? 'A' : 'P');
}

}  // namespace

std::string CFileTimeConvert::FromFT(uint64_t fileTime) {
  const std::string noon1900 = FormatLocal(1, 1, 1900, 12, 0, 0);
  // Counts above the int64 range are never converted; they give the 1900 text.
  if (fileTime > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return noon1900;
  const time_t seconds = static_cast<time_t>(ToUnixSeconds(fileTime));
  tm local{};
  // tm_year counts from 1900, so a negative value is a time before 1900.
  if (!localtime_r(&seconds, &local) || local.tm_year < 0) return noon1900;
  return FormatLocal(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

std::string CFileTimeConvert::ToDisplayText(const std::string& stored) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // %n must land on 19, so only the first 19 characters are read and any fraction after them is
  // dropped. A text already in display form fails the scan and comes back as it was.
  if (stored.size() < 19 ||
      std::sscanf(stored.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                  &used) != 6 ||
      used != 19)
    return stored;
  // A second of 60 is allowed for a leap second. The day is not checked against the month.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60)
    return stored;
  return FormatLocal(month, day, year, hour, minute, second);
}

uint64_t CFileTimeConvert::ToFT(int64_t unixSeconds, long nanoseconds) {
  if (unixSeconds < -kEpochDifference) return 0;
  const uint64_t sinceEpoch1601 = static_cast<uint64_t>(unixSeconds + kEpochDifference);
  constexpr uint64_t kLast = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Multiplying by the tick rate would pass the int64 maximum here, so the result is clamped to
  // that maximum.
  if (sinceEpoch1601 >= kLast / kTicksPerSecond) return kLast;
  const int64_t ticks = static_cast<int64_t>(sinceEpoch1601 * kTicksPerSecond) + nanoseconds / 100;
  // A negative nanosecond part can pull a small count below zero; it is clamped to 0.
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

uint64_t CFileTimeConvert::ToFT(const timespec& time) { return ToFT(time.tv_sec, time.tv_nsec); }

int64_t CFileTimeConvert::ToUnixSeconds(uint64_t fileTime) {
  // Division rounds down, and a time before 1970 comes out negative. A count of exactly
  // kEpochDifference × kTicksPerSecond gives 0.
  return static_cast<int64_t>(fileTime / kTicksPerSecond) - kEpochDifference;
}
