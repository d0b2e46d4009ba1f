// Reading a text file (reader kind :ascii) as UTF-8 text. The byte-order mark
// decides the encoding: files without one are taken byte for byte; UTF-16
// (either byte order) is converted to UTF-8 and UTF-8 with a mark is checked,
// so the tokenizer and the viewer always get UTF-8. Anything that cannot be
// converted (a lone surrogate, a broken sequence) becomes U+FFFD.
#pragma once

#include <cstdint>
#include <string>

#include "readers/FullTextTypes.h"
#include "readers/InputFile.h"
#include "util/Status.h"

// The open file, its encoding and the 512-byte block it is read through.
class CTextFileBase {
 public:
  static constexpr int kBlockSize = 512;

  CTextFileBase() = default;
  virtual ~CTextFileBase() = default;
  CTextFileBase(const CTextFileBase&) = delete;
  CTextFileBase& operator=(const CTextFileBase&) = delete;

  // Opens `path` read-only and reads its byte-order mark. A failure says the
  // system's message. Opening again closes the previous file.
  util::Status Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  bool Eof() const { return eof_; }
  // A TEXTENCODING value.
  int GetEncoding() const { return encoding_; }

 protected:
  // Next byte of the file after the mark; false at the end or on a read error
  // (then `readStatus_` says why).
  bool GetByte(unsigned char& c) {
    if (pos_ < fill_) {
      c = block_[pos_++];
      return true;
    }
    return NextBlock(c);
  }
  // Moves up to `max` bytes already in the block to `out`.
  void TakeBuffered(std::string& out, size_t max);
  void MarkEof() { eof_ = true; }
  int64_t FileSize() const { return file_.Size(); }
  int64_t MarkSize() const { return markSize_; }

  fulltext::InputFile file_;
  util::Status readStatus_;  // the read error met since the last Read2 or open

 private:
  bool NextBlock(unsigned char& c);

  int encoding_ = TE_ASCII;
  int64_t markSize_ = 0;
  unsigned char block_[kBlockSize] = {};
  int fill_ = 0;
  int pos_ = 0;
  bool eof_ = false;
};

class CTextFileRead : public CTextFileBase {
 public:
  // Reads the file as UTF-8 text into `text` and returns its length in bytes.
  // `limit` counts characters. When the file holds more and `state` is 0 or 1
  // (the caller accepts a note), only `limit` characters are read, `state`
  // becomes 1 and `note` the partial-load text; with state 2 the whole file
  // is read. Line ends of Unicode files become "\r\n". A read error is the
  // result, and `text` keeps what was read before it ("Could not open file"
  // when nothing is open).
  util::StatusOr<int64_t> Read2(std::string& text, std::string& note, int64_t limit, int& state);

  // Appends the UTF-8 form of the code point `cp` (the other readers that
  // turn UTF-16 into UTF-8 use it too).
  static void AppendUtf8(std::string& out, uint32_t cp);

 protected:
  // Next character of a UTF-16 file; false at the end. A surrogate without
  // its partner and an odd last byte become U+FFFD.
  bool NextUtf16(uint32_t& cp);

  int pendingUnit_ = -1;  // a UTF-16 unit read ahead while looking for a pair

 private:
  // Both leave a read error in `readStatus_`.
  void ReadBytes(std::string& text, int64_t count);
  void ReadUnicode(std::string& text, int64_t count);
  bool NextUtf8(uint32_t& cp);
  // Bytes after a broken UTF-8 lead byte, given back so that each is read as
  // a character of its own.
  unsigned char back_[4] = {};
  int backCount_ = 0;
  int backNext_ = 0;
};
