// Text of a PDF file (reader kind :pdf) without a PDF library: every stream
// that inflates with zlib is scanned for the text operators (BT/ET, Td/TD,
// T*) and the strings shown between them. Streams that are not Flate
// compressed, or do not inflate (an encrypted file), are skipped; a file in
// which no stream inflates is a failed read.
#pragma once

#include <string>
#include <string_view>

#include "util/Status.h"

class CPdfMgr {
 public:
  CPdfMgr();

  bool IsInstalled() const { return true; }

  // Reads the file at `path`. Ok when at least one stream inflated; the
  // text found is in `text`. A failure says why.
  util::Status OpenReadAll(const std::string& path, std::string& text);
  // The same for a PDF already in memory (the preview inside a pages
  // document).
  util::Status ReadBuffer(std::string_view pdf, std::string& text);

  // Whether the last read stopped at one of the caps of ReadLimits.h (the
  // file, a stream or all streams together inflating past their cap); the
  // text is then what was found up to there.
  bool WasPartial() const { return partial_; }

 private:
  enum class Inflate { kDone, kCapped, kFailed };
  Inflate InflateAndScan(std::string_view stream, size_t room, size_t& produced,
                         std::string& piece);

  std::string buffer_;  // inflated bytes of the current stream, reused
  bool partial_ = false;
};
