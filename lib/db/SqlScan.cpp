// Placeholder scanning for statements with positional parameters.
#include "db/SqlScan.h"

namespace lwdb {

std::vector<size_t> FindPlaceholders(const std::string& sql) {
  std::vector<size_t> at;
  const size_t n = sql.size();
  size_t i = 0;
  while (i < n) {
    char c = sql[i];
    // Quoted texts and bracketed names are skipped whole, so a '?' inside them is never recorded.
    if (c == '\'' || c == '"' || c == '[') {
      char close = (c == '[') ? ']' : c;
      ++i;
      while (i < n) {
        if (sql[i] == close) {
          // A doubled quote stays inside the literal.
          if (close != ']' && i + 1 < n && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      // Steps past the closing character. An unterminated literal moves `i` past the end, which
      // ends the outer loop.
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      // An unterminated block comment consumes the rest of the statement.
      i = (end == std::string::npos) ? n : end + 2;
    } else {
      // Offsets are byte positions into `sql`, in increasing order.
      if (c == '?') at.push_back(i);
      ++i;
    }
  }
  return at;
}

}  // namespace lwdb
