// Numbers with thousands separators, short sizes and the partial-load note.
#include "util/FormatNumeric.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "util/Format.h"

namespace {

// Puts "," between each group of three digits of the whole part of a number
// printed by printf ("-1234567.50" -> "-1,234,567.50"). Texts such as "inf"
// pass unchanged.
std::string GroupThousands(const std::string& plain) {
  // A leading sign is skipped, so only the digits after it are grouped.
  size_t start = (!plain.empty() && (plain[0] == '-' || plain[0] == '+')) ? 1 : 0;
  size_t end = start;
  while (end < plain.size() && std::isdigit(static_cast<unsigned char>(plain[end]))) ++end;
  const size_t digits = end - start;
  // Three or fewer digits need no separator. A text such as "inf" has no digits and also returns
  // here.
  if (digits <= 3) return plain;
  std::string out(plain, 0, start);
  out.reserve(plain.size() + digits / 3);
  for (size_t i = start; i < end; ++i) {
    // A comma goes where a multiple of three digits remains: "1234567" has 6 and then 3 left
    // before its second and fifth digits, giving "1,234,567".
    if (i > start && (end - i) % 3 == 0) out += ',';
    out += plain[i];
  }
  // The fraction and anything else after the digits is copied unchanged.
  out.append(plain, end, std::string::npos);
  return out;
}

// "-0" and "-0.00" come from values that round to zero: show them unsigned.
void DropNegativeZero(std::string& text) {
  if (text.empty() || text[0] != '-') return;
  // Only zeros, periods and commas may follow the sign: "-0.00" becomes "0.00", while "-0.01"
  // keeps its sign.
  if (text.find_first_not_of("0.,", 1) == std::string::npos) text.erase(0, 1);
}

std::string PadLeft(std::string text, int minWidth) {
  if (minWidth > 0 && text.size() < static_cast<size_t>(minWidth)) {
    text.insert(0, static_cast<size_t>(minWidth) - text.size(), ' ');
  }
  return text;
}

}  // namespace

std::string CFormatNumeric::Format_d(double value, int decimals, int minWidth) {
  // The decimals are kept between 0 and 20 so that the precision passed to printf stays small.
  decimals = std::clamp(decimals, 0, 20);
  std::string plain = StrFormat("%.*f", decimals, value);
  DropNegativeZero(plain);
  return PadLeft(GroupThousands(plain), minWidth);
}

std::string CFormatNumeric::Format_i(int64_t value, int minWidth) {
  return PadLeft(GroupThousands(StrFormat("%lld", static_cast<long long>(value))), minWidth);
}

std::string CFormatNumeric::SmartSize(double sizeKB) {
  constexpr double kMB = 1024.0;
  constexpr double kGB = 1024.0 * 1024.0;
  constexpr double kTB = 1024.0 * 1024.0 * 1024.0;
  // The tests use a strict ">", so exactly 1024 KB reads " 1,024.00 KB" and not " 1.00 MB".
  if (sizeKB > kTB) return " " + Format_d(sizeKB / kTB, 2) + " TB";
  if (sizeKB > kGB) return " " + Format_d(sizeKB / kGB, 2) + " GB";
  if (sizeKB > kMB) return " " + Format_d(sizeKB / kMB, 2) + " MB";
  if (sizeKB > 1.0) return " " + Format_d(sizeKB, 2) + " KB";
  // 0.5 KB gives " 512 bytes", and 1.0 KB gives " 1,024 bytes".
  return " " + Format_d(sizeKB * 1024.0, 0) + " bytes";
}

std::string CFormatNumeric::GenPartialLoadText(double percent) {
  // A negative share also reads "<0.01%".
  if (percent < 0.01) return "Loaded <0.01% of file (Click to Load Full Text)";
  if (percent < 1) return StrFormat("Loaded %.2f%% of file (Click to Load Full Text)", percent);
  // With %.0f, a share such as 99.6 would round up to "100%", so this range is fixed at "99%".
  if (percent >= 99 && percent < 100) return "Loaded 99% of file (Click to Load Full Text)";
  // A share from 1 to below 99, or from 100 up, is rounded to a whole number: 45.4 gives "45%".
  return StrFormat("Loaded %.0f%% of file (Click to Load Full Text)", percent);
}
