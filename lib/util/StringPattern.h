// Wildcard matching of a whole text against a pattern: "*" matches any run
// of characters (also none), "?" exactly one character, everything else
// itself, case-sensitively. A character is one UTF-8 sequence, so "?" takes
// "é" whole.
#pragma once

#include <string_view>

class CStringPattern {
 public:
  static bool StringMatchesPattern(std::string_view text, std::string_view pattern);
  // True when the pattern holds "*" or "?".
  static bool HasWildcards(std::string_view pattern);
};
