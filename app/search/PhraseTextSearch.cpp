// Phrase scans of plain text files.
#include "search/PhraseTextSearch.h"

#include <algorithm>
#include <cstring>

#include "text/Tokenizer.h"
#include "text/UnicodeBlanks.h"

void DropFoundPhrases(const std::string& text, std::vector<std::string>& left) {
  left.erase(std::remove_if(left.begin(), left.end(),
                            [&text](const std::string& p) { return text.find(p) != std::string::npos; }),
             left.end());
}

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
    // The block in lower case without its NUL bytes, written in place; a
    // byte that may begin a blank of two or three bytes is noted, as only
    // then the blanks need to be looked for.
    const size_t tail = window.size();
    window.resize(tail + static_cast<size_t>(got));
    char* out = window.data() + tail;
    bool high = false;
    for (long i = 0; i < got; ++i) {
      const unsigned char c = static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
      if (c == 0) continue;
      high |= c >= 0xC2;
      *out++ = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    window.resize(static_cast<size_t>(out - window.data()));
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
