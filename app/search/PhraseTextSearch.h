// Looking for phrases in a plain text file without tokenizing it: the file
// is scanned until every phrase was seen, so a match near the start costs
// one small read. Files with a byte-order mark are read line by line (UTF-16
// converted to UTF-8); files without one are scanned in large overlapping
// blocks.
// Phrases are lower case; the text is compared in lower case (ASCII letters),
// with every Unicode blank (a no-break space, ...) read as a space.
#pragma once

#include <string>
#include <vector>

#include "readers/TextFileRead.h"
#include "util/Status.h"

class CTextFileSearch : public CTextFileRead {
 public:
  // Longest piece of one line that is looked at in one go; a longer line is
  // looked at in overlapping pieces.
  static constexpr size_t kMaxLinePiece = 1 << 20;

  // True when `path` holds every phrase. A phrase that occurs in the path
  // (compared in lower case) counts as found without reading. Not ok when
  // the file cannot be opened or a read failed before every phrase was
  // found; false when a phrase is missing. `shortest` and `longest` are the
  // lengths of the shortest and longest phrase. The file is closed again
  // before returning.
  util::StatusOr<bool> SearchFile(int shortest, int longest, const std::string& path,
                                  const std::vector<std::string>& phrases);
  // The same as one answer: false also when the file cannot be read.
  bool Open_SearchFile(int shortest, int longest, const std::string& path, const std::vector<std::string>& phrases);

  // Bytes of one read of a file without a byte-order mark.
  static constexpr size_t kAsciiBlock = 64 * 1024;

  // The scan of a file without a byte-order mark (already open): blocks of
  // max(kAsciiBlock, 2 x longest) bytes, each with the last `longest` bytes of the
  // one before in front, NUL bytes removed, in lower case. Drops found
  // phrases from `left`; true when none is left.
  bool Open_SearchAscii(int longest, std::vector<std::string>& left);

 private:
  // Reads the next line (without its line end) as UTF-8; false at the end.
  // A line longer than kMaxLinePiece comes in pieces.
  bool DoReadLine(std::string& line);
  bool AppendCodePoint(std::string& out);
  // Bytes after the mark: those already buffered, then the file.
  long ReadChunk(char* buffer, size_t n);

  bool partialLine_ = false;  // the last line read was cut at kMaxLinePiece
  int longest_ = 0;
};

// Drops from `left` every phrase found in `text` (lower case).
void DropFoundPhrases(const std::string& text, std::vector<std::string>& left);
