// Phrase scans of plain text files.
#include "search/PhraseTextSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "text/Tokenizer.h"
#include "text/UnicodeBlanks.h"

// A phrase's first letter is common in text ("s" of "socket"), so a plain
// find stops at nearly every byte; the skip table of Boyer-Moore-Horspool
// moves past most of the text.
void DropFoundPhrases(const std::string& text, std::vector<std::string>& left) {
  left.erase(std::remove_if(left.begin(), left.end(),
                            [&text](const std::string& p) {
                              if (p.empty()) return true;
                              const std::boyer_moore_horspool_searcher find(p.begin(), p.end());
                              return std::search(text.begin(), text.end(), find) != text.end();
                            }),
             left.end());
}

namespace {

constexpr uint64_t kEveryByte(uint8_t b) { return 0x0101010101010101ULL * b; }

// Lowers ASCII capitals of eight bytes at once; bytes of 0x80 and above are
// left as they are.
uint64_t LowerAsciiWord(uint64_t x) {
  const uint64_t low7 = x & kEveryByte(0x7F);
  const uint64_t fromA = low7 + kEveryByte(0x80 - 'A');     // high bit: >= 'A'
  const uint64_t pastZ = low7 + kEveryByte(0x80 - 'Z' - 1); // high bit: > 'Z'
  const uint64_t upper = fromA & ~pastZ & ~x & kEveryByte(0x80);
  return x | (upper >> 2);
}

// Appends `n` bytes to `out` in lower case (ASCII letters) without their NUL
// bytes; true when one of them may begin a blank of two or three bytes
// (0xC2 and above), as only then the blanks need to be looked for.
bool AppendLowered(const char* in, size_t n, std::string& out) {
  const size_t tail = out.size();
  out.resize(tail + n);
  char* to = out.data() + tail;
  bool high = false;
  if (!std::memchr(in, 0, n)) {
    size_t i = 0;
    uint64_t highBits = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t x;
      std::memcpy(&x, in + i, 8);
      highBits |= x;
      x = LowerAsciiWord(x);
      std::memcpy(to + i, &x, 8);
    }
    for (; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(in[i]);
      high |= c >= 0xC2;
      to[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (!high && (highBits & kEveryByte(0x80)))
      for (size_t k = 0; k < n && !high; ++k) high = static_cast<unsigned char>(in[k]) >= 0xC2;
    return high;
  }
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == 0) continue;
    high |= c >= 0xC2;
    *to++ = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return high;
}

}  // namespace

bool CTextFileSearch::Open_SearchFile(int shortest, int longest, const std::string& path,
                                      const std::vector<std::string>& phrases) {
  util::StatusOr<bool> found = SearchFile(shortest, longest, path, phrases);
  return found.ok() && *found;
}

util::StatusOr<bool> CTextFileSearch::SearchFile(int shortest, int longest, const std::string& path,
                                                 const std::vector<std::string>& phrases) {
  std::vector<std::string> left = phrases;
  std::string lowerPath = path;
  tokenize::LowerAscii(lowerPath);
  DropFoundPhrases(lowerPath, left);
  if (left.empty()) return true;
  if (util::Status opened = Open(path); !opened.ok()) return opened;

  bool found = false;
  if (GetEncoding() == TE_ASCII) {
    found = Open_SearchAscii(longest, left);
  } else {
    pendingUnit_ = -1;
    partialLine_ = false;
    longest_ = longest;
    const size_t minPiece = static_cast<size_t>(std::max(shortest, 0));
    std::string line;
    while (!left.empty() && DoReadLine(line)) {
      if (line.size() < minPiece) continue;
      tokenize::LowerAscii(line);
      fulltext::UnicodeBlanksToSpace(line);
      DropFoundPhrases(line, left);
    }
    found = left.empty();
  }
  const util::Status readStatus = readStatus_;
  Close();
  if (!found && !readStatus.ok()) return readStatus;
  return found;
}

long CTextFileSearch::ReadChunk(char* buffer, size_t n) {
  std::string head;
  TakeBuffered(head, n);
  if (!head.empty()) {
    std::memcpy(buffer, head.data(), head.size());
    return static_cast<long>(head.size());
  }
  if (Eof()) return 0;
  util::StatusOr<size_t> got = file_.Read(buffer, n);
  if (!got.ok()) readStatus_ = got.status();
  if (!got.ok() || *got == 0) {
    MarkEof();
    return got.ok() ? 0 : -1;
  }
  return static_cast<long>(*got);
}

bool CTextFileSearch::Open_SearchAscii(int longest, std::vector<std::string>& left) {
  const size_t keep = static_cast<size_t>(std::max(longest, 0));
  // Most files fit in one block, which is one read.
  const size_t size = std::max<size_t>(kAsciiBlock, 2 * keep);
  std::vector<char> buffer(size);
  // Blanks stand in for the block before the first, so that the window
  // always has the same shape.
  std::string window(keep, ' ');
  window.reserve(keep + size);
  while (!left.empty()) {
    long got = ReadChunk(buffer.data(), size);
    if (got <= 0) break;
    // The block in lower case without its NUL bytes.
    const size_t tail = window.size();
    bool high = AppendLowered(buffer.data(), static_cast<size_t>(got), window);
    // A blank written in two or three bytes may straddle two blocks: the
    // window holds both parts once the second block is in.
    for (size_t i = 0; !high && i < tail; ++i) high = static_cast<unsigned char>(window[i]) >= 0xC2;
    if (high) fulltext::UnicodeBlanksToSpace(window);
    DropFoundPhrases(window, left);
    if (window.size() > keep) window.erase(0, window.size() - keep);
  }
  return left.empty();
}

// One character of a UTF-16 file as UTF-8; false at the end.
bool CTextFileSearch::AppendCodePoint(std::string& out) {
  uint32_t cp;
  if (!NextUtf16(cp)) return false;
  AppendUtf8(out, cp);
  return true;
}

bool CTextFileSearch::DoReadLine(std::string& line) {
  // A piece of an over-long line keeps its last `longest` bytes in front of
  // the next piece, so a phrase across the cut is still seen.
  if (partialLine_) {
    const size_t keep = std::min(line.size(), static_cast<size_t>(std::max(longest_, 0)));
    line.erase(0, line.size() - keep);
  } else {
    line.clear();
  }
  partialLine_ = false;
  const bool utf16 = GetEncoding() == TE_UNICODE16L || GetEncoding() == TE_UNICODE16B;
  size_t fresh = 0;
  for (;;) {
    if (fresh >= kMaxLinePiece) {
      partialLine_ = true;
      return true;
    }
    const size_t before = line.size();
    if (utf16) {
      if (!AppendCodePoint(line)) return fresh > 0;
    } else {
      unsigned char c;
      if (!GetByte(c)) return fresh > 0;
      line += static_cast<char>(c);
    }
    fresh += line.size() - before;
    if (line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
}
