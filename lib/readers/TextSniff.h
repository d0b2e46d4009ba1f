// Whether a file of no known type holds text. On Linux many text files have
// no extension (README, NEWS, copyright, Makefile) or one that no type
// names (changelog.Debian); their first bytes decide: text when they hold
// no NUL byte and are valid UTF-8 (ASCII included) or start with a UTF-16
// byte-order mark. One read of at most kSniffBytes; the caller skips the
// check for files it has seen unchanged.
#pragma once

#include <string>
#include <string_view>

namespace fulltext {

constexpr size_t kSniffBytes = 8192;

// True when `data` is well-formed UTF-8. With `cutEnd`, a sequence that the
// end of `data` cuts short is accepted (a block read from a longer file).
bool IsValidUtf8(std::string_view data, bool cutEnd = false);

// Whether the first bytes of a file are text (`cutEnd`: the file goes on).
bool LooksLikeText(std::string_view head, bool cutEnd);

// Reads the first kSniffBytes of `path` and judges them. False when the
// file cannot be read; an empty file is text.
bool FileLooksLikeText(const std::string& path);

}  // namespace fulltext
