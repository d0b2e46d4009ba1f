// Caps on what one read may inflate, load or collect, so that a hostile file
// (a zip bomb, a PDF stream that inflates without end, a filter command that
// never stops printing) costs bounded memory and time. A read that reaches a
// cap keeps what it has and reports itself partial; it never fails for it.
#pragma once

#include <cstddef>

namespace fulltext {

constexpr size_t kMiB = size_t{1} << 20;

// Inflated bytes of one PDF stream or one zip item. Real content streams and
// document.xml parts stay far below this; a bomb stops here.
constexpr size_t kMaxInflatedItem = 64 * kMiB;
// Inflated bytes of all streams or items of one file together.
constexpr size_t kMaxInflatedTotal = 256 * kMiB;
// Raw bytes of a PDF read into memory (the reader needs the whole file).
constexpr size_t kMaxPdfFileBytes = 256 * kMiB;
// Bytes of an HTML or XML document handed to the parser, and of the one
// file inside a .gz read for its text.
constexpr size_t kMaxMarkupFileBytes = 64 * kMiB;
constexpr size_t kMaxGzipInflated = 64 * kMiB;
// A .gz whose content is more than this many times its own size is read
// only up to that share: real text compresses far less.
constexpr size_t kMaxGzipRatio = 200;
// Text a filter command may print before it is stopped.
constexpr size_t kMaxFilterOutput = 64 * kMiB;
// Time a filter command may run before it is killed.
constexpr int kFilterTimeoutMs = 60 * 1000;

}  // namespace fulltext
