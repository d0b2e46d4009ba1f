// Finding, inflating and scanning the streams of a PDF file.
#include "readers/PdfReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "readers/InputFile.h"
#include "readers/ReaderLibraries.h"
#include "readers/ReadLimits.h"

namespace {

// Inflated bytes are scanned in pieces of this size, so a stream costs this
// much memory however far it inflates.
constexpr size_t kChunk = 1 << 20;
// Text kept from one file. Inflated data is capped already; this bounds the
// growth from operators that add line ends.
constexpr size_t kMaxText = 64 * fulltext::kMiB;

bool IsLineSpace(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// Reads the text operators of one inflated stream. The last 15 bytes are kept
// in a window; an operator XY is recognised once the byte after it has
// arrived: window[12..13] == "XY" with white space at 11 and 14.
class StreamScanner {
 public:
  StreamScanner() { std::memset(window_, ' ', sizeof window_); }

  void Feed(const char* data, size_t n, std::string& out) {
    for (size_t i = 0; i < n; i++) Step(data[i], out);
  }

 private:
  static constexpr int kWindow = 15;

  void Push(char c) {
    std::memmove(window_, window_ + 1, kWindow - 1);
    window_[kWindow - 1] = c;
  }

  bool Operator(char x, char y) const {
    return window_[12] == x && window_[13] == y && IsLineSpace(window_[11]) &&
           IsLineSpace(window_[14]);
  }

  // The number that ends at window position `end`: blanks before it are
  // skipped, then digits and periods are taken backwards. -1 when none.
  double NumberEndingAt(int end) const {
    int last = end;
    while (last >= 0 && window_[last] == ' ') last--;
    int first = last;
    while (first >= 0 && ((window_[first] >= '0' && window_[first] <= '9') || window_[first] == '.'))
      first--;
    first++;
    if (first > last) return -1;
    char digits[kWindow + 1];
    std::memcpy(digits, window_ + first, static_cast<size_t>(last - first + 1));
    digits[last - first + 1] = '\0';
    return std::strtod(digits, nullptr);
  }

  void StringByte(unsigned char c, std::string& out) {
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
      return;
    } else if (c == ')') {
      inString_ = false;
      return;
    }
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE) || c == '\n' || c == '\r')
      out += static_cast<char>(c);
    else if (c == '\f')
      out += "\r\n";
    else if (c == 0)
      out += ' ';
  }

  void Step(char c, std::string& out) {
    if (inString_) {
      Push(c);
      StringByte(static_cast<unsigned char>(c), out);
      return;
    }
    if (c == '(') {
      // A gap written as a number before the string (a TJ array) becomes a
      // tab or a space.
      double gap = NumberEndingAt(kWindow - 1);
      if (gap > 1000)
        out += '\t';
      else if (gap > 100)
        out += ' ';
      Push(c);
      inString_ = true;
      return;
    }
    Push(c);
    if (!inText_) {
      if (Operator('B', 'T')) inText_ = true;
      return;
    }
    if (Operator('T', 'd') || Operator('T', 'D')) {
      double move = NumberEndingAt(10);
      if (move > 1)
        out += "\r\n";
      else if (move < 1)
        out += ' ';
    } else if (Operator('E', 'T')) {
      inText_ = false;
      out += "\r\n";
    } else if (Operator('T', '*')) {
      out += "\r\n";
    }
  }

  char window_[kWindow];
  bool inText_ = false;
  bool inString_ = false;
  bool escaped_ = false;
};

// The bytes between "stream" and "endstream" without the line end after the
// one and before the other.
std::string_view StreamBody(std::string_view pdf, size_t begin, size_t end) {
  if (begin + 1 < end && pdf[begin] == '\r' && pdf[begin + 1] == '\n')
    begin += 2;
  else if (begin < end && pdf[begin] == '\n')
    begin += 1;
  if (end > begin && pdf[end - 1] == '\n') {
    end--;
    if (end > begin && pdf[end - 1] == '\r') end--;
  }
  return pdf.substr(begin, end - begin);
}

}  // namespace

// The buffer is made at the first stream: every indexer and search holds
// readers, and most of them never read a PDF.
CPdfMgr::CPdfMgr() = default;

util::Status CPdfMgr::OpenReadAll(const std::string& path, std::string& text) {
  text.clear();
  partial_ = false;
  std::string pdf;
  bool capped = false;
  util::Status read = fulltext::ReadFileBytes(path, fulltext::kMaxPdfFileBytes, pdf, capped);
  if (!read.ok()) return read;
  read = ReadBuffer(pdf, text);
  partial_ = partial_ || capped;
  return read;
}

util::Status CPdfMgr::ReadBuffer(std::string_view pdf, std::string& text) {
  text.clear();
  partial_ = false;
  // The streams are inflated with zlib, loaded at the first document.
  if (util::StatusOr<const fulltext::ZlibApi*> zlib = fulltext::LoadZlib(); !zlib.ok()) return zlib.status();
  static constexpr std::string_view kStream = "stream";
  static constexpr std::string_view kEndStream = "endstream";
  size_t inflated = 0;  // bytes produced by all streams so far
  int streamsRead = 0;
  try {
    size_t pos = 0;
    for (;;) {
      size_t start = pdf.find(kStream, pos);
      if (start == std::string_view::npos) break;
      size_t bodyStart = start + kStream.size();
      size_t end = pdf.find(kEndStream, bodyStart);
      if (end == std::string_view::npos) break;
      pos = end + kEndStream.size();

      size_t room = fulltext::kMaxInflatedTotal - inflated;
      if (room > fulltext::kMaxInflatedItem) room = fulltext::kMaxInflatedItem;
      size_t produced = 0;
      std::string piece;
      Inflate result = InflateAndScan(StreamBody(pdf, bodyStart, end), room, produced, piece);
      if (result == Inflate::kFailed) continue;  // not Flate, or damaged: skipped
      inflated += produced;
      streamsRead++;
      if (text.size() + piece.size() > kMaxText) {
        text.append(piece, 0, kMaxText - text.size());
        partial_ = true;
        break;
      }
      text += piece;
      if (result == Inflate::kCapped) partial_ = true;
      if (inflated >= fulltext::kMaxInflatedTotal) {
        partial_ = true;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    text.clear();
    text.shrink_to_fit();
    return fulltext::OutOfMemory();
  }
  if (streamsRead == 0)
    return util::Status::Corruption("CPdfMgr::OpenReadAll, no stream of the file could be inflated");
  return util::Status::OK();
}

// Inflates one stream a chunk at a time, scanning each chunk as it comes, and
// stops after `room` bytes. A stream that does not inflate to its end (not
// Flate data, damaged or cut short) yields kFailed and its text is dropped.
CPdfMgr::Inflate CPdfMgr::InflateAndScan(std::string_view stream, size_t room, size_t& produced,
                                         std::string& piece) {
  produced = 0;
  z_stream z{};
  if (buffer_.size() < kChunk) buffer_.resize(kChunk);
  const fulltext::ZlibApi& zlib = fulltext::Zlib();
  if (zlib.inflateInit(&z) != Z_OK) return Inflate::kFailed;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  if (stream.size() > UINT32_MAX) z.avail_in = UINT32_MAX;
  StreamScanner scanner;
  Inflate result = Inflate::kFailed;
  for (;;) {
    size_t want = room - produced < kChunk ? room - produced : kChunk;
    if (want == 0) {
      result = Inflate::kCapped;
      break;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer_.data());
    z.avail_out = static_cast<uInt>(want);
    int rc = zlib.inflate(&z, Z_NO_FLUSH);
    size_t got = want - z.avail_out;
    produced += got;
    scanner.Feed(buffer_.data(), got, piece);
    if (rc == Z_STREAM_END) {
      result = Inflate::kDone;
      break;
    }
    if (rc != Z_OK) break;  // data error, missing dictionary, or input used up
  }
  zlib.inflateEnd(&z);
  if (result == Inflate::kFailed) piece.clear();
  return result;
}
