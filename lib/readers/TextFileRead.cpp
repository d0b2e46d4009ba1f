// Text files: byte-order mark, size limit with its partial-load note, and the
// conversion of Unicode files to UTF-8 with "\r\n" line ends.
#include "readers/TextFileRead.h"

#include <new>

#include "util/FormatNumeric.h"

namespace {

// Written in place of anything that cannot be converted: an odd last byte, a lone surrogate or a
// broken UTF-8 sequence.
constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

// Chooses one to four bytes by range: below 0x80 one, below 0x800 two, below 0x10000 three,
// otherwise four. For example, 0xE9 gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
void CTextFileRead::AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Close runs first so that nothing of an earlier file is left behind. A file shorter than two
// bytes is always TE_ASCII.
util::Status CTextFileBase::Open(const std::string& path) {
  Close();
  util::Status opened = file_.Open(path);
  if (!opened.ok()) return opened;
  // The up to three bytes read here stay in block_ and are served by GetByte and TakeBuffered. A
  // file without a mark therefore keeps them as text and nothing is read twice.
  util::StatusOr<size_t> got = file_.ReadFull(block_, 3);
  if (!got.ok()) {
    file_.Close();
    return got.status();
  }
  fill_ = static_cast<int>(*got);
  if (fill_ >= 2 && block_[0] == 0xFF && block_[1] == 0xFE) {
    encoding_ = TE_UNICODE16L;
    markSize_ = 2;
  } else if (fill_ >= 2 && block_[0] == 0xFE && block_[1] == 0xFF) {
    encoding_ = TE_UNICODE16B;
    markSize_ = 2;
  } else if (fill_ >= 3 && block_[0] == 0xEF && block_[1] == 0xBB && block_[2] == 0xBF) {
    encoding_ = TE_UNICODE8;
    markSize_ = 3;
  } else {
    encoding_ = TE_ASCII;
    markSize_ = 0;
  }
  // Starting past the mark means the readers never see its bytes.
  pos_ = static_cast<int>(markSize_);
  eof_ = false;
  return util::Status::OK();
}

void CTextFileBase::Close() {
  file_.Close();
  encoding_ = TE_ASCII;
  markSize_ = 0;
  fill_ = pos_ = 0;
  eof_ = false;
  readStatus_ = util::Status::OK();
}

void CTextFileBase::TakeBuffered(std::string& out, size_t max) {
  // The bytes left in the block after pos_. In practice these are the bytes that Open read but
  // that belong to no mark.
  size_t n = static_cast<size_t>(fill_ - pos_);
  if (n > max) n = max;
  out.append(reinterpret_cast<const char*>(block_) + pos_, n);
  pos_ += static_cast<int>(n);
}

// Called only once the block is used up. A read error is kept in readStatus_ and ends the read
// like the end of the file, and eof_ then stops any further reads.
bool CTextFileBase::NextBlock(unsigned char& c) {
  if (eof_) return false;
  util::StatusOr<size_t> got = file_.Read(block_, kBlockSize);
  if (!got.ok()) readStatus_ = got.status();
  fill_ = got.ok() ? static_cast<int>(*got) : 0;
  pos_ = 0;
  if (fill_ == 0) {
    eof_ = true;
    return false;
  }
  c = block_[pos_++];
  return true;
}

util::StatusOr<int64_t> CTextFileRead::Read2(std::string& text, std::string& note, int64_t limit, int& state) {
  text.clear();
  if (!IsOpen()) return util::Status::IoError("Could not open file");
  int encoding = GetEncoding();
  // The length estimate counts bytes, or bytes / 2 for UTF-16, plus 2. For a 1000-byte UTF-16 file
  // that is 502, so a limit of 500 notes 100 * 500 / 502, about 99.6%. With any state other than 0
  // or 1 the whole file is read.
  int64_t count = FileSize();
  if (encoding == TE_UNICODE16B || encoding == TE_UNICODE16L) count /= 2;
  count += 2;
  int64_t toRead = -1;  // everything
  // Because count is at least 2, a zero or negative limit with state 0 or 1 reads nothing and
  // notes 0%.
  if (limit < 0) limit = 0;
  if (limit < count && (state == FLT_NONE || state == FLT_PARTIAL)) {
    state = FLT_PARTIAL;
    note = CFormatNumeric::GenPartialLoadText(
        100.0 * static_cast<double>(limit) / static_cast<double>(count));
    toRead = limit;
  }
  // Clears the error and the look-ahead unit left by a previous call, so neither leaks into this
  // read.
  readStatus_ = util::Status::OK();
  pendingUnit_ = -1;
  try {
    if (encoding == TE_ASCII)
      ReadBytes(text, toRead);
    else
      ReadUnicode(text, toRead);
  } catch (const std::bad_alloc&) {
    text.clear();
    text.shrink_to_fit();
    return fulltext::OutOfMemory();
  }
  if (!readStatus_.ok()) return readStatus_;
  return static_cast<int64_t>(text.size());
}

// Single-byte text (no mark) is taken as it is, in large reads.
void CTextFileRead::ReadBytes(std::string& text, int64_t count) {
  // A count of -1 reads until Read returns 0. Otherwise the loop stops when text holds `count`
  // bytes, which here counts bytes rather than characters. The bytes Open buffered are taken
  // first.
  size_t want = static_cast<size_t>(count < 0 ? FileSize() : count);
  text.reserve(want);
  TakeBuffered(text, want);
  char chunk[65536];
  for (;;) {
    size_t room = count < 0 ? sizeof chunk : want - text.size();
    if (room == 0) break;
    if (room > sizeof chunk) room = sizeof chunk;
    util::StatusOr<size_t> got = file_.Read(chunk, room);
    if (!got.ok()) {
      readStatus_ = got.status();
      return;
    }
    if (*got == 0) {
      MarkEof();
      break;
    }
    text.append(chunk, *got);
  }
}

// The unit lambda returns 0 at the end, 1 for an odd last byte and 2 for a whole unit, and it
// serves pendingUnit_ before reading. For example, LE bytes 3D D8 00 DE pair 0xD83D with 0xDE00 to
// give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
bool CTextFileRead::NextUtf16(uint32_t& cp) {
  auto unit = [this](uint32_t& u) {
    if (pendingUnit_ >= 0) {
      u = static_cast<uint32_t>(pendingUnit_);
      pendingUnit_ = -1;
      return 2;
    }
    unsigned char a, b;
    if (!GetByte(a)) return 0;
    if (!GetByte(b)) return 1;  // an odd last byte
    u = GetEncoding() == TE_UNICODE16L ? (a | (b << 8)) : ((a << 8) | b);
    return 2;
  };
  uint32_t u;
  int got = unit(u);
  if (got == 0) return false;
  if (got == 1) {
    cp = kReplacement;
    return true;
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    uint32_t low;
    int more = unit(low);
    if (more == 2 && low >= 0xDC00 && low <= 0xDFFF) {
      cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      return true;
    }
    // A high surrogate followed by, say, 'A' yields U+FFFD and then 'A' on the next call.
    if (more == 2) pendingUnit_ = static_cast<int>(low);  // read on its own next
    cp = kReplacement;
    return true;
  }
  cp = (u >= 0xDC00 && u <= 0xDFFF) ? kReplacement : u;
  return true;
}

// The take lambda drains the back_ queue before reading the file. The lo/hi bounds narrow only the
// first continuation byte: E0 needs A0..BF, so E0 80 80 is rejected, and ED stops at 9F so that
// surrogates are excluded.
bool CTextFileRead::NextUtf8(uint32_t& cp) {
  auto take = [this](unsigned char& c) {
    if (backNext_ < backCount_) {
      c = back_[backNext_++];
      return true;
    }
    backCount_ = backNext_ = 0;
    return GetByte(c);
  };
  unsigned char b;
  if (!take(b)) return false;
  if (b < 0x80) {
    cp = b;
    return true;
  }
  int need;
  uint32_t value;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    value = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    value = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Covers C0, C1, F5..FF and the continuation bytes 80..BF.
    cp = kReplacement;  // a stray continuation byte or an invalid lead
    return true;
  }
  unsigned char seq[3];
  int got = 0;
  bool ok = true;
  for (int i = 0; i < need; i++) {
    unsigned char c;
    if (!take(c)) {
      ok = false;
      break;
    }
    seq[got++] = c;
    bool inRange = i == 0 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
    if (!inRange) {
      ok = false;
      break;
    }
    value = (value << 6) | (c & 0x3F);
  }
  if (ok) {
    cp = value;
    return true;
  }
  // Give back what followed the lead byte; put it before anything still queued.
  unsigned char rest[4];
  // The failing byte is in seq too. E2 41 thus yields U+FFFD and then 'A', and a new lead among
  // the bytes given back starts its own sequence.
  int restCount = 0;
  for (int i = 0; i < got; i++) rest[restCount++] = seq[i];
  for (int i = backNext_; i < backCount_ && restCount < 4; i++) rest[restCount++] = back_[i];
  for (int i = 0; i < restCount; i++) back_[i] = rest[i];
  backCount_ = restCount;
  backNext_ = 0;
  cp = kReplacement;
  return true;
}

// `count` counts decoded characters, including a skipped LF and dropped NULs. CR, LF and CR LF
// each give one "\r\n", and CR CR LF gives two.
void CTextFileRead::ReadUnicode(std::string& text, int64_t count) {
  backCount_ = backNext_ = 0;
  bool utf8 = GetEncoding() == TE_UNICODE8;
  int64_t chars = 0;
  bool afterCr = false;
  uint32_t cp;
  while (count < 0 || chars < count) {
    if (!(utf8 ? NextUtf8(cp) : NextUtf16(cp))) break;
    chars++;
    if (cp == '\n' && afterCr) {  // the second half of a CR LF pair
      afterCr = false;
      continue;
    }
    afterCr = cp == '\r';
    if (cp == '\r' || cp == '\n') {
      text += "\r\n";
    } else if (cp != 0) {  // embedded NULs are dropped
      AppendUtf8(text, cp);
    }
  }
}
