// The download's progress line; see TransferProgress.h.
#include "TransferProgress.h"

#include <cstdio>

#include "util/Format.h"

namespace {

// Picks the largest unit the value reaches (GB from 2^30, MB from 2^20, KB from 1024) with two
// decimals, for example 1536 gives "1.50 KB". Below 1024 the exact count is printed.
std::string Size(uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (bytes >= (uint64_t{1} << 30)) return StrFormat("%.2f GB", b / (1 << 30));
  if (bytes >= (uint64_t{1} << 20)) return StrFormat("%.2f MB", b / (1 << 20));
  if (bytes >= 1024) return StrFormat("%.2f KB", b / 1024);
  return StrFormat("%llu bytes", static_cast<unsigned long long>(bytes));
}

}  // namespace

// The total appears only when nonzero, and the rate only when positive. The time left needs both
// and a total above done: 2 GB at 100 KB/s is 2^31 / 102400 = 20971.52 seconds, which rounds to
// 20972, or 5:49:32.
std::string FormatTransferStatus(uint64_t done, uint64_t total, double bytesPerSecond) {
  std::string text = Size(done);
  if (total > 0) text += " of " + Size(total);
  if (bytesPerSecond > 0) {
    text += ", " + Size(static_cast<uint64_t>(bytesPerSecond)) + "/s";
    if (total > done) {
      // Adding 0.5 before truncation rounds to the nearest second.
      const long left = static_cast<long>((total - done) / bytesPerSecond + 0.5);
      text += left >= 3600 ? StrFormat(", %ld:%02ld:%02ld left", left / 3600, left / 60 % 60, left % 60)
                           : StrFormat(", %ld:%02ld left", left / 60, left % 60);
    }
  }
  return text;
}

CTransferProgress::CTransferProgress(std::string name, bool toTerminal)
    : name_(std::move(name)), toTerminal_(toTerminal) {}

CTransferProgress::~CTransferProgress() {
  // The last update may have been skipped by the 212 ms limit, so it is drawn here. The newline
  // ends the line only if something was drawn.
  if (drawn_ && drawnDone_ != done_) DoDraw(std::chrono::steady_clock::now());
  if (drawn_) std::fputs("\n", stderr);
}

bool CTransferProgress::Update(uint64_t done, uint64_t total) {
  const auto now = std::chrono::steady_clock::now();
  // The first call fixes the start time and byte count, so a resumed download's earlier bytes do
  // not raise the rate.
  if (!started_) {
    started_ = true;
    start_ = now;
    startBytes_ = done;  // a resumed download counts its rate from here
  }
  done_ = done;
  total_ = total;
  // A Ctrl-C press cancels before drawing; the state is still recorded for the destructor's final
  // line.
  if (interrupt_.TakePresses() > 0) return false;
  // The first update draws at once, and later ones at most every 212 ms.
  if (toTerminal_ && (!drawn_ || now - lastDraw_ >= std::chrono::milliseconds(212))) DoDraw(now);
  return true;
}

void CTransferProgress::DoDraw(std::chrono::steady_clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // The rate stays 0, so it and the time left are left out, until 0.2 s have passed.
  const double rate = seconds > 0.2 ? static_cast<double>(done_ - startBytes_) / seconds : 0;
  // The carriage return and the erase-line sequence redraw the line in place.
  std::fprintf(stderr, "\r\033[KDownloading %s: %s", name_.c_str(), FormatTransferStatus(done_, total_, rate).c_str());
  std::fflush(stderr);
  drawn_ = true;
  drawnDone_ = done_;
  lastDraw_ = now;
}
