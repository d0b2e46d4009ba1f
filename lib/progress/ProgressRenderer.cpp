// Drawing the progress window as one terminal line.
#include "progress/ProgressRenderer.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "progress/ProgressMath.h"
#include "util/DisplayText.h"
#include "util/Format.h"

namespace progress {

namespace {

constexpr size_t kBarCells = 20;
constexpr const char* kCancelingText = " (Please Wait, Canceling...)";

std::string BarText(int barPos) {
  size_t filled = static_cast<size_t>(barPos) * kBarCells / kBarMax;
  return "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') +
         StrFormat("] %3d%%", barPos / 10);
}

}  // namespace

std::string ComposeStatusLine(const ProgressView& view, size_t width) {
  // The texts carry file names and folders: they are shown cleaned, so a
  // name cannot send the terminal a sequence of its own.
  std::string head = view.title.empty() ? std::string() : DisplayText(view.title) + ": ";
  std::string tail;
  if (view.barVisible) tail += " " + BarText(view.barPos);
  if (!view.secondLine.empty()) tail += " " + DisplayText(view.secondLine);
  if (view.canceling) tail += kCancelingText;

  std::string main = DisplayText(view.mainLine);
  if (width > 0) {
    // The main line says what is being worked on: it keeps some room even
    // when the rest is long, and the title gives way first.
    const size_t mainMinimum = std::min<size_t>(20, width / 3);
    if (TextWidth(head) + TextWidth(tail) + mainMinimum > width) head.clear();
    size_t fixed = TextWidth(head) + TextWidth(tail);
    size_t room = std::max(fixed < width ? width - fixed : 0, mainMinimum);
    main = view.mainIsPath ? ShortenMiddle(main, room) : CutToWidth(main, room);
  }
  std::string line = head + main + tail;
  return width > 0 ? CutToWidth(line, width) : line;
}

}  // namespace progress

namespace {

constexpr const char* kEraseToEnd = "\x1b[K";

}  // namespace

ProgressRenderer::ProgressRenderer(ProgressOutput output) : output_(output) {
  isTerminal_ = output_.fd >= 0 && isatty(output_.fd) == 1;
  switch (output_.mode) {
    case ProgressOutput::Mode::Auto: enabled_ = isTerminal_; break;
    case ProgressOutput::Mode::Always: enabled_ = output_.fd >= 0; break;
    case ProgressOutput::Mode::Never: enabled_ = false; break;
  }
}

ProgressRenderer::~ProgressRenderer() { Clear(); }

void ProgressRenderer::Draw(const ProgressView& view) {
  if (!enabled_) return;
  if (!view.visible) {
    Clear();
    return;
  }
  std::string line = progress::ComposeStatusLine(view, DoWidth());
  if (shown_ && line == lastLine_) return;
  DoWrite("\r" + line + kEraseToEnd);
  lastLine_ = line;
  shown_ = true;
}

void ProgressRenderer::Clear() {
  if (!enabled_ || !shown_) return;
  DoWrite(std::string("\r") + kEraseToEnd);
  shown_ = false;
  lastLine_.clear();
}

size_t ProgressRenderer::DoWidth() const {
  if (!isTerminal_) return 0;
  winsize ws{};
  if (ioctl(output_.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return 79;
  // Writing into the last column makes some terminals wrap early.
  return ws.ws_col > 1 ? ws.ws_col - 1u : 1u;
}

void ProgressRenderer::DoWrite(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(output_.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A closed or broken output only loses the drawing, never the work.
      enabled_ = false;
      return;
    }
    done += static_cast<size_t>(n);
  }
}
