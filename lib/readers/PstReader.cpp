// The child process that walks a data file with libpst, the records it sends
// back, and the parent's side that reads them with a stall limit and a
// cancel poll.
//
// Records on the pipe, all numbers little-endian as the machine writes them:
//   'O'                          the file is open, messages follow
//   'E' u8 kind, i32 errno       the file could not be opened
//   'M' u64 id, u64 modN, i64 size, u8 hasSubject, then 8 texts
//       (folder, subject, sender, to, cc, bcc, body), each u32 length + bytes
//   'D'                          the walk is complete

#include "readers/PstReader.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "readers/ReadLimits.h"

namespace {

constexpr int kPollMs = 212;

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
  explicit PipeWriter(int fd) : fd_(fd) {}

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
    const char* p = buf_.data();
    size_t left = buf_.size();
    while (left > 0) {
      ssize_t w = ::write(fd_, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      left -= static_cast<size_t>(w);
    }
    buf_.clear();
    return true;
  }

 private:
  int fd_;
  std::string buf_;
};

// The child needs none of the parent's open files. Closing them keeps it
// from holding the parent's locks (a named lock is an open lock file) and
// connections alive, should it outlive the parent stuck in the library.
void CloseInheritedFiles(int keep) {
  long maxFd = sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  for (int f = 3; f < maxFd; ++f)
    if (f != keep) ::close(f);
}

[[noreturn]] void RunChild(int fd, const std::string& path, uint64_t onlyId) {
  CloseInheritedFiles(fd);
  // Ctrl-C belongs to the parent, which ends this process when it cancels.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGPIPE, SIG_DFL);
  // A damaged file may crash the library here; that is an expected end,
  // reported by the parent, and leaves no core file behind.
  struct rlimit noCore {};
  setrlimit(RLIMIT_CORE, &noCore);
  PipeWriter out(fd);
  CPstFile file;
  CPstFile::Failure failure;
  int openErrno = 0;
  if (!file.Open(path, failure, openErrno)) {
    out.Byte('E');
    out.Number(static_cast<uint8_t>(failure == CPstFile::Failure::kOpenFile ? 1 : 2));
    out.Number(static_cast<int32_t>(openErrno));
    out.Flush();
    _exit(0);
  }
  out.Byte('O');
  if (!out.Flush()) _exit(1);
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
  _exit(0);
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

// The child process and the read end of its pipe; killed and reaped unless
// it was waited for.
class Child {
 public:
  ~Child() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool Start(const std::string& path, uint64_t onlyId) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
    if (pid_ == 0) {
      ::close(fds[0]);
      RunChild(fds[1], path, onlyId);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    return true;
  }
  int Fd() const { return fd_; }
  // Waits for the child to end; true when it exited with status 0.
  bool Wait() {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    return r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

const char* OpenFailureText(int kind, int err) {
  if (kind == 1) {
    // Another program holding the file is what keeps it from being opened
    // on a system with sharing locks; here that shows as a busy file.
    if (err == EBUSY || err == ETXTBSY || err == EAGAIN) return CPstReader::kErrInUse;
    return CPstReader::kErrReading;
  }
  return CPstReader::kErrOpening;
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

CPstReader::Status CPstReader::Read(const std::string& path, uint64_t onlyId,
                                    const std::function<bool(const PstMessage&)>& onMessage, std::string& error) {
  error.clear();
  Child child;
  if (!child.Start(path, onlyId)) {
    error = kErrReading;
    return Status::kFailed;
  }
  using Clock = std::chrono::steady_clock;
  RecordParser parser;
  PstMessage m;
  bool opened = false;
  bool done = false;
  auto lastData = Clock::now();
  char chunk[65536];
  for (;;) {
    pollfd pfd{child.Fd(), POLLIN, 0};
    int pr = ::poll(&pfd, 1, kPollMs);
    if (pr < 0 && errno != EINTR) break;
    if (pr <= 0) {
      if (keepGoing_ && !keepGoing_()) return Status::kCancelled;
      if (Clock::now() - lastData > std::chrono::milliseconds(stallTimeoutMs_)) break;
      continue;
    }
    ssize_t got = ::read(child.Fd(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the child has ended
    lastData = Clock::now();
    parser.Append(chunk, static_cast<size_t>(got));
    char type;
    int kind = 0, err = 0;
    for (;;) {
      RecordParser::Result r = parser.Next(type, m, kind, err);
      if (r == RecordParser::Result::kNeedMore) break;
      if (r == RecordParser::Result::kBad) {
        error = opened ? kErrProcessing : kErrOpening;
        return Status::kFailed;
      }
      if (type == 'E') {
        error = OpenFailureText(kind, err);
        return Status::kFailed;
      }
      if (type == 'O') opened = true;
      if (type == 'D') done = true;
      if (type == 'M') {
        for (std::string* s : {&m.folder, &m.subject, &m.sender, &m.to, &m.cc, &m.bcc, &m.body}) MakeValidUtf8(*s);
        if (!onMessage(m)) return Status::kCancelled;
      }
    }
  }
  // A walk that completed but a child that did not exit cleanly still
  // counts as read: everything was delivered.
  if (done && parser.Empty()) {
    child.Wait();
    return Status::kOk;
  }
  error = opened ? kErrProcessing : kErrOpening;
  return Status::kFailed;
}
