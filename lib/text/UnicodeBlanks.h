// Blanks beyond ASCII. Documents write a no-break space (U+00A0) or another
// Unicode space between words, above all HTML (&nbsp;); for a phrase they
// are a blank like any other.
#pragma once

#include <string>

namespace fulltext {

// Replaces every Unicode blank written in UTF-8 (U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) with one ASCII
// space. Other bytes are left as they are.
void UnicodeBlanksToSpace(std::string& text);

}  // namespace fulltext
