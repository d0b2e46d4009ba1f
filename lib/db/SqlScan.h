// Finds the positional "?" parameters of a statement: every "?" outside
// quoted texts ('...'), quoted names ("..." and [...]) and comments, so that
// a question mark inside a literal is never taken for a parameter.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lwdb {

std::vector<size_t> FindPlaceholders(const std::string& sql);

}  // namespace lwdb
