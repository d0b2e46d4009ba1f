// Text helpers for SQL and the editing windows.
#include "db/SqlHelper.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/Clipboard.h"
#include "util/TextHelpers.h"

#include "platform/Reporter.h"

// Any long long fits in the 24-byte buffer: the longest, "-9223372036854775808", is 20 characters
// plus the terminator, so exactly `n` bytes are appended.
void CSqlHelper::AppendNumber(std::string& out, long long v) {
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%lld", v);
  out.append(buf, static_cast<size_t>(n));
}

// Keys come in the map's iteration order, not reversed as the array overloads do. An empty map
// leaves `out` empty, which is what makes the result false.
bool CSqlHelper::GenInClause(const CMapIntToInt& ids, std::string& out) {
  out.clear();
  for (const auto& entry : ids) {
    if (!out.empty()) out += ',';
    AppendNumber(out, entry.first);
  }
  return !out.empty();
}

std::string CSqlHelper::Escaped(std::string_view text) {
  std::string out;
  // The two extra bytes leave room for two doubled apostrophes before the string has to grow.
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string CSqlHelper::Quoted(const std::string& text) { return "'" + Escaped(text) + "'"; }

std::string CSqlHelper::QuotedString_OrNullWhenEmpty(const std::string& text) {
  return text.empty() ? "NULL" : Quoted(text);
}

namespace {

using util::Trim;

// Reads "M/D/Y[ h:m[:s][ AM|PM]]" or "Y-M-D[ h:m[:s]]" into a tm.
bool ParseDate(const std::string& text, std::tm* tm) {
  std::string t = Trim(text);
  *tm = std::tm();
  int a = 0, b = 0, c = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  int used = 0;
  // Needs four items: first number, separator, second number, third number. One character between
  // the second and third numbers is skipped unread. `%n` is not counted in the return value and
  // stores how many characters the date used.
  if (std::sscanf(t.c_str(), "%d%c%d%*c%d%n", &a, &sep, &b, &c, &used) < 4) return false;
  int year, month, day;
  // Year first only for '-' with a first number above 31: "2023-12-31" gives year 2023, but
  // "12-31-2023" reads month first.
  if (sep == '-' && a > 31) {
    year = a, month = b, day = c;
  } else if (sep == '/' || sep == '-' || sep == '.') {
    month = a, day = b, year = c;
    // Two-digit years pivot at 50: 23 becomes 2023, 49 becomes 2049, 50 becomes 1950.
    if (year < 100) year += (year < 50) ? 2000 : 1900;
  } else {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1) return false;
  std::string rest = Trim(t.substr(static_cast<size_t>(used)));
  if (!rest.empty()) {
    // Hours and minutes are required; missing seconds stay 0.
    int n = std::sscanf(rest.c_str(), "%d:%d:%d", &h, &mi, &s);
    if (n < 2) return false;
    // The AM/PM marker may appear anywhere after the time: "1:05 PM" gives 13, "12:30 AM" gives 0.
    bool pm = rest.find("PM") != std::string::npos || rest.find("pm") != std::string::npos;
    bool am = rest.find("AM") != std::string::npos || rest.find("am") != std::string::npos;
    if (pm && h < 12) h += 12;
    if (am && h == 12) h = 0;
    if (h > 23 || mi > 59 || s > 59) return false;
  }
  tm->tm_year = year - 1900;
  tm->tm_mon = month - 1;
  tm->tm_mday = day;
  tm->tm_hour = h;
  tm->tm_min = mi;
  tm->tm_sec = s;
  return true;
}

// Blanks are dropped while scanning. When `keepSingle` is set, one space is written before the
// next kept character, so leading and trailing runs vanish: "a  b\tc" becomes "a b c", or "abc"
// without it.
std::string Collapse(const std::string& text, bool keepSingle) {
  std::string out;
  bool blank = false;
  for (char c : Trim(text)) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && keepSingle && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace

// Example: "12/31/23 1:05 PM" gives "2023-12-31 13:05:00". Text that does not parse gives an empty
// string.
std::string CSqlHelper::ParsedDateTime_OrNone(const std::string& text) {
  std::tm tm;
  if (!ParseDate(text, &tm)) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string CSqlHelper::QuotedDateOrNull(const std::string& text) {
  std::string d = ParsedDateTime_OrNone(text);
  return d.empty() ? "NULL" : Quoted(d);
}

std::string CSqlHelper::RemoveTime(const std::string& text) {
  std::string t = Trim(text);
  size_t sp = t.find(' ');
  return sp == std::string::npos ? t : t.substr(0, sp);
}

// Drops the second colon and the digits after it: "1:05:09 PM" becomes "1:05 PM". Text with fewer
// than two colons comes back only trimmed.
std::string CSqlHelper::RemoveSeconds(const std::string& text) {
  std::string t = Trim(text);
  size_t first = t.find(':');
  if (first == std::string::npos) return t;
  size_t second = t.find(':', first + 1);
  if (second == std::string::npos) return t;
  size_t end = second + 1;
  while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end;
  return t.substr(0, second) + t.substr(end);
}

std::string CSqlHelper::RemoveTimeAndCentry(const std::string& text) {
  std::string d = RemoveTime(text);
  size_t last = d.find_last_of("/-");
  // Only a four-digit last part loses its first two digits: "12/31/2023" becomes "12/31/23", while
  // "2023-12-31" is unchanged because its last part is "31".
  if (last != std::string::npos && d.size() - last - 1 == 4) d.erase(last + 1, 2);
  return d;
}

std::string CSqlHelper::Cleanup_AllowNoSpaces(const std::string& text) { return Collapse(text, false); }
std::string CSqlHelper::Cleanup_AllowSingleSpaces(const std::string& text) { return Collapse(text, true); }
std::string CSqlHelper::Cleanup_AllowAllSpaces(const std::string& text) { return Trim(text); }

std::string CSqlHelper::FormatMoney(long long cents) {
  bool neg = cents < 0;
  // Negating in unsigned arithmetic keeps the smallest long long representable.
  unsigned long long v = neg ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
  std::string whole = std::to_string(v / 100);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: 123456789 cents
    // gives "1,234,567.89".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  char frac[4];
  std::snprintf(frac, sizeof frac, "%02llu", v % 100);
  return (neg ? "-" : "") + grouped + "." + frac;
}

long long CSqlHelper::FormatMoney_ToCents(const std::string& text) {
  // llround absorbs binary error, so 0.29 × 100 still gives 29.
  return std::llround(FormatMoney_ToFloat(text) * 100.0);
}

double CSqlHelper::FormatMoney_ToFloat(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') digits += c;
  return digits.empty() ? 0.0 : std::strtod(digits.c_str(), nullptr);
}

bool CSqlHelper::CopyToClipboard(const std::string& text) {
  return platform::CurrentReporter().CopyToClipboard(text);
}
