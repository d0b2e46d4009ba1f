// Text helpers of the path rules. Paths are UTF-8: only ASCII letters change
// case, so a lower-cased path keeps every other byte as the file system has
// it. Lower-cased paths are for comparisons only, never for the file system.
#pragma once

#include <string>
#include <string_view>

#include "util/TextHelpers.h"

namespace pathtext {

inline std::string Lower(std::string_view text) { return util::Lower(text); }

inline bool EqualNoCase(std::string_view a, std::string_view b) { return util::EqualNoCase(a, b); }

// Blanks (spaces and tabs) removed from both ends.
inline std::string Trim(std::string_view text) { return util::Trim(text, " \t"); }

}  // namespace pathtext
