// File times: the 64-bit FILETIME count (100 ns ticks since 1601-01-01 UTC)
// that the index stores as ModN, made from a file's st_mtim, and its text
// form in local time for the Modified column.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class CFileTimeConvert {
 public:
  // "M/DD/YYYY  h:mm:ssAM" in local time, hour on a 12-hour clock with 0
  // shown as 12. A time before 1900, or one that cannot be converted, gives
  // the text of 1 January 1900, 12:00:00 PM.
  static std::string FromFT(uint64_t fileTime);

  // A stored date in the form above, whichever engine read it: the server
  // hands back its own text of a timestamp ("YYYY-MM-DD HH:MM:SS", perhaps
  // with fractions of a second), which is rewritten (fractions dropped); a
  // text already in the form above, or one that is no date, stays as it is.
  static std::string ToDisplayText(const std::string& stored);

  // FILETIME of a POSIX time; times before 1601 give 0.
  static uint64_t ToFT(const timespec& time);
  static uint64_t ToFT(int64_t unixSeconds, long nanoseconds = 0);
  // Whole seconds since 1970-01-01 UTC of a FILETIME (rounded down).
  static int64_t ToUnixSeconds(uint64_t fileTime);

  static constexpr uint64_t kTicksPerSecond = 10'000'000;
  // Seconds from 1601-01-01 to 1970-01-01.
  static constexpr int64_t kEpochDifference = 11'644'473'600;
};
