// Text building for SQL: comma-separated id lists for IN clauses (in reverse
// order, cut into batches by the caller), quoting, and the small text helpers
// of the editing windows. The base of MAdoDb.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "util/Format.h"
#include "util/Maps.h"

class CSqlHelper {
 public:
  // All ids as decimal numbers joined by ",", from the last to the first.
  // No element: empty text and false.
  template <class IntArray>
  static bool GenInClause(const IntArray& ids, std::string& out) {
    return GenerateInClauseCt(ids, out, -1, 11);
  }
  // The keys of a map, in the map's own order.
  static bool GenInClause(const CMapIntToInt& ids, std::string& out);
  // The first `count` ids (-1: all), again from the last of them to the
  // first, with count x digitsPerValue bytes reserved. The caller removes the
  // ids it used and calls again for the next batch.
  template <class IntArray>
  static bool GenerateInClauseCt(const IntArray& ids, std::string& out, int count, int digitsPerValue) {
    out.clear();
    size_t n = std::size(ids);
    if (count >= 0 && static_cast<size_t>(count) < n) n = static_cast<size_t>(count);
    if (n == 0) return false;
    out.reserve(n * static_cast<size_t>(digitsPerValue > 0 ? digitsPerValue : 1));
    for (size_t i = n; i-- > 0;) {
      if (i + 1 != n) out += ',';
      AppendNumber(out, static_cast<long long>(ids[i]));
    }
    return true;
  }

  // The text with each apostrophe doubled, to stand between apostrophes in
  // a statement: the one way text becomes an SQL literal.
  static std::string Escaped(std::string_view text);
  // 'text' with each quote doubled.
  static std::string Quoted(const std::string& text);
  // Quoted text, or NULL when the text is empty.
  static std::string QuotedString_OrNullWhenEmpty(const std::string& text);
  // A date text quoted, or NULL when it does not read as a date.
  static std::string QuotedDateOrNull(const std::string& text);
  // Date-and-time texts cut down: "12/31/2023 1:05:09 PM" -> "12/31/2023",
  // "12/31/2023 1:05 PM", "12/31/23".
  static std::string RemoveTime(const std::string& text);
  static std::string RemoveSeconds(const std::string& text);
  static std::string RemoveTimeAndCentry(const std::string& text);
  // "YYYY-MM-DD HH:MM:SS" from a date text, or "" when it does not read as one.
  static std::string ParsedDateTime_OrNone(const std::string& text);
  // Blanks removed / runs of blanks made one / only trimmed.
  static std::string Cleanup_AllowNoSpaces(const std::string& text);
  static std::string Cleanup_AllowSingleSpaces(const std::string& text);
  static std::string Cleanup_AllowAllSpaces(const std::string& text);
  // Money: cents to "1,234.56"; a money text to cents, or to a number.
  static std::string FormatMoney(long long cents);
  static long long FormatMoney_ToCents(const std::string& text);
  static double FormatMoney_ToFloat(const std::string& text);
  // Puts text on the desktop clipboard through the installed reporter.
  // False when there is none or it failed.
  static bool CopyToClipboard(const std::string& text);

 private:
  static void AppendNumber(std::string& out, long long v);
};
