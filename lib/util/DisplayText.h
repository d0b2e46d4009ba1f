// Text from outside (file names, paths, document text, server replies) made
// safe to show on a terminal: a name may hold escape sequences that set the
// window title, write the clipboard or move the cursor, so every such text
// passes through here before it is printed, progress lines and message
// boxes included. Printable UTF-8 stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One line: line breaks, tabs and other C0 controls as "\n", "\t", "\r"
// and "\xNN", DEL as "\x7f", C1 controls (U+0080..U+009F) as "\u00NN", and
// every byte that is not well-formed UTF-8 as "\xNN".
std::string DisplayText(std::string_view text);

// Several lines (a message box's text): as DisplayText, but a line feed
// stays a line break (a CR LF pair becomes one) and a tab stays a tab.
std::string DisplayLines(std::string_view text);

// Decodes the UTF-8 character at `text[pos]`: returns its length in bytes
// and sets `cp`. A sequence that is not well-formed UTF-8 (overlong,
// surrogate, beyond U+10FFFF, cut short) returns the length of its largest
// well-formed start (at least 1) and sets `cp` to kBadUtf8.
constexpr uint32_t kBadUtf8 = 0xFFFFFFFF;
size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t& cp);
