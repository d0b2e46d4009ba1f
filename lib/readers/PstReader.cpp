// The child process that walks a data file with libpst, the records it sends
// back, and the parent's side that reads them; the child runs, and is
// killed on a stall or a cancel, through platform::RunInChild.
//
// Records on the pipe, all numbers little-endian as the machine writes them:
//   'O'                          the file is open, messages follow
//   'E' u8 kind, i32 errno       the file could not be opened
//   'M' u64 id, u64 modN, i64 size, u8 hasSubject, then 8 texts
//       (folder, subject, sender, to, cc, bcc, body), each u32 length + bytes
//   'D'                          the walk is complete

#include "readers/PstReader.h"

#include <cerrno>
#include <cstring>

#include "platform/ChildRunner.h"
#include "progress/ProgressMath.h"
#include "readers/ReadLimits.h"
#include "readers/ReaderLibraries.h"

namespace {

constexpr int kPollMs = progress::kTickMs;

// ---- UTF-8 -------------------------------------------------------------

// Length of the valid UTF-8 sequence at p (1-4), or 0 when it is invalid.
size_t Utf8SequenceLength(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

// ---- child side ----------------------------------------------------------

class PipeWriter {
 public:
  explicit PipeWriter(platform::ChildOutput& out) : out_(out) {}

  void Byte(char c) { buf_.push_back(c); }
  template <class T>
  void Number(T v) {
    buf_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void Text(const std::string& s) {
    const size_t n = std::min(s.size(), fulltext::kMaxInflatedItem);
    Number(static_cast<uint32_t>(n));
    buf_.append(s.data(), n);
  }
  // Writes what was built; false when the parent has gone.
  bool Flush() {
    if (!out_.Write(buf_)) return false;
    buf_.clear();
    return true;
  }

 private:
  platform::ChildOutput& out_;
  std::string buf_;
};

// The child's work: open the file, send every message, say when done.
int WalkInChild(platform::ChildOutput& channel, const std::string& path, uint64_t onlyId) {
  PipeWriter out(channel);
  CPstFile file;
  CPstFile::Failure failure;
  int openErrno = 0;
  if (!file.Open(path, failure, openErrno)) {
    out.Byte('E');
    out.Number(static_cast<uint8_t>(failure == CPstFile::Failure::kOpenFile ? 1 : 2));
    out.Number(static_cast<int32_t>(openErrno));
    out.Flush();
    return 0;
  }
  out.Byte('O');
  if (!out.Flush()) return 1;
  file.Walk(onlyId, [&](const PstMessage& m) {
    out.Byte('M');
    out.Number(m.id);
    out.Number(m.modN);
    out.Number(m.size);
    out.Number(static_cast<uint8_t>(m.hasSubject ? 1 : 0));
    for (const std::string* s : {&m.folder, &m.subject, &m.sender, &m.to, &m.cc, &m.bcc, &m.body}) out.Text(*s);
    return out.Flush();
  });
  out.Byte('D');
  out.Flush();
  return 0;
}

// ---- parent side ---------------------------------------------------------

// Takes records off the front of the bytes received so far.
class RecordParser {
 public:
  enum class Result { kNeedMore, kRecord, kBad };

  void Append(const char* p, size_t n) { buf_.append(p, n); }
  bool Empty() const { return pos_ >= buf_.size(); }

  // The next whole record: its type in `type`; for 'M' the message in `m`,
  // for 'E' the failure in `kind` and `err`.
  Result Next(char& type, PstMessage& m, int& kind, int& err) {
    size_t p = pos_;
    if (p >= buf_.size()) return Result::kNeedMore;
    type = buf_[p++];
    switch (type) {
      case 'O':
      case 'D':
        break;
      case 'E': {
        uint8_t k;
        int32_t e;
        if (!Take(p, k) || !Take(p, e)) return Result::kNeedMore;
        kind = k;
        err = e;
        break;
      }
      case 'M': {
        uint8_t hasSubject;
        if (!Take(p, m.id) || !Take(p, m.modN) || !Take(p, m.size) || !Take(p, hasSubject))
          return Result::kNeedMore;
        m.hasSubject = hasSubject != 0;
        for (std::string* s : {&m.folder, &m.subject, &m.sender, &m.to, &m.cc, &m.bcc, &m.body}) {
          uint32_t n;
          if (!Take(p, n)) return Result::kNeedMore;
          if (n > fulltext::kMaxInflatedItem) return Result::kBad;
          if (buf_.size() - p < n) return Result::kNeedMore;
          s->assign(buf_, p, n);
          p += n;
        }
        break;
      }
      default:
        return Result::kBad;
    }
    pos_ = p;
    // Drop consumed bytes now and then, not on every record.
    if (pos_ > (size_t{1} << 20)) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    return Result::kRecord;
  }

 private:
  template <class T>
  bool Take(size_t& p, T& v) {
    if (buf_.size() - p < sizeof v) return false;
    std::memcpy(&v, buf_.data() + p, sizeof v);
    p += sizeof v;
    return true;
  }

  std::string buf_;
  size_t pos_ = 0;
};

util::Status OpenFailure(int kind, int err) {
  if (kind == 1) {
    // Another program holding the file is what keeps it from being opened
    // on a system with sharing locks; here that shows as a busy file.
    if (err == EBUSY || err == ETXTBSY || err == EAGAIN) return util::Status::Busy(CPstReader::kErrInUse);
    return util::Status::IoError(CPstReader::kErrReading);
  }
  return util::Status::Corruption(CPstReader::kErrOpening);
}

// A file that opened (or not) but whose records stopped making sense.
util::Status FormatFailure(bool opened) {
  return util::Status::Corruption(opened ? CPstReader::kErrProcessing : CPstReader::kErrOpening);
}

}  // namespace

void MakeValidUtf8(std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) break;
    i += len;
  }
  if (i == n) return;  // the usual case: nothing to replace, nothing copied
  std::string out(text, 0, i);
  while (i < n) {
    const size_t len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  text.swap(out);
}

util::Status CPstReader::Read(const std::string& path, uint64_t onlyId,
                              const std::function<bool(const PstMessage&)>& onMessage) {
  // Loaded here, so that the child has it and a missing library is said
  // as such rather than as a damaged file.
  if (util::StatusOr<const fulltext::PstApi*> pst = fulltext::LoadPst(); !pst.ok()) return pst.status();
  RecordParser parser;
  PstMessage m;
  bool opened = false;
  bool done = false;
  // Set when a record ends the read before the child does, with the reason.
  bool stopped = false;
  util::Status stopStatus;
  auto onOutput = [&](const char* data, size_t n) {
    parser.Append(data, n);
    char type;
    int kind = 0, err = 0;
    for (;;) {
      RecordParser::Result r = parser.Next(type, m, kind, err);
      if (r == RecordParser::Result::kNeedMore) return true;
      stopped = true;
      if (r == RecordParser::Result::kBad) {
        stopStatus = FormatFailure(opened);
        return false;
      }
      if (type == 'E') {
        stopStatus = OpenFailure(kind, err);
        return false;
      }
      stopped = false;
      if (type == 'O') opened = true;
      if (type == 'D') done = true;
      if (type == 'M') {
        for (std::string* s : {&m.folder, &m.subject, &m.sender, &m.to, &m.cc, &m.bcc, &m.body}) MakeValidUtf8(*s);
        if (!onMessage(m)) {
          stopped = true;
          stopStatus = util::Status::Cancelled("");
          return false;
        }
      }
    }
  };
  platform::ChildRunOptions options;
  options.stallTimeoutMs = stallTimeoutMs_;
  options.pollMs = kPollMs;
  options.keepGoing = keepGoing_;
  platform::ChildRunResult run = platform::RunInChild(
      [&](platform::ChildOutput& out) { return WalkInChild(out, path, onlyId); }, onOutput, options);
  if (run.end == platform::ChildRunResult::End::kNotStarted) return util::Status::IoError(kErrReading);
  if (run.end == platform::ChildRunResult::End::kCancelled) return util::Status::Cancelled("");
  if (stopped) return stopStatus;
  // A walk that completed but a child that did not exit cleanly still
  // counts as read: everything was delivered.
  if (done && parser.Empty()) return util::Status::OK();
  return FormatFailure(opened);
}
