// Pieces both database engines share: reading numbers from column texts,
// quoting names, the INSERT statement of a kept-open inserter, and reading
// one text column of a result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/Backend.h"

namespace lwdb {

// A whole number from a column text; a decimal text is cut to its whole
// part. False for null, empty or non-numeric texts.
bool ParseIntText(const char* s, int64_t* out);
// A number from a column text; false unless the whole text is one.
bool ParseDoubleText(const char* s, double* out);

// `name` as a quoted SQL name: "a""b" for a"b.
std::string QuoteName(const std::string& name);

// The INSERT of the columns whose `isSet` flag is on, into `table` (given
// as the engine should see it); `mark(n)` writes the n-th parameter (from
// 1). With no column set, the row takes the defaults.
std::string InsertSql(const std::string& table, const std::vector<std::string>& cols,
                      const std::vector<char>& isSet, const std::function<std::string(int)>& mark);

// Appends the first column of every remaining row of `cur` as text; fails
// when reading stopped on an error.
util::Status ReadTextColumn(Cursor& cur, std::vector<std::string>* out);

}  // namespace lwdb
