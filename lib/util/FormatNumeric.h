// Numbers as people read them: thousands separators (1,234,567.89), short
// sizes (" 1.50 MB") and the note shown when only part of a file was loaded.
#pragma once

#include <cstdint>
#include <string>

class CFormatNumeric {
 public:
  // `value` with `decimals` digits after the point (rounded) and "," between
  // thousands, padded on the left with blanks to at least `minWidth`.
  static std::string Format_d(double value, int decimals = 0, int minWidth = 0);
  // A whole number with "," between thousands, padded like Format_d.
  static std::string Format_i(int64_t value, int minWidth = 0);

  // A size given in kilobytes, always preceded by a blank:
  //   above 2^30 KB " N.NN TB", above 2^20 " N.NN GB", above 1024 " N.NN MB",
  //   above 1 " N.NN KB", else the bytes (KB x 1024) as " N bytes".
  static std::string SmartSize(double sizeKB);

  // "Loaded 45% of file (Click to Load Full Text)" for a loaded share in
  // percent; shares below 0.01 read "<0.01%", below 1 two decimals, from 99
  // to below 100 "99%" (never rounded up to a full 100%).
  static std::string GenPartialLoadText(double percent);
};
