// The progress window as a terminal line, written to a pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "progress/ProgressMath.h"
#include "progress/ProgressRenderer.h"

namespace {

// Wraps both pipe descriptors. Index 0 is the read end and index 1 is the write end, and the
// destructor closes both.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    CloseWrite();
    close(fds_[0]);
  }
  int WriteEnd() const { return fds_[1]; }
  // Setting the descriptor to -1 after closing stops the destructor or ReadAll from closing it a
  // second time.
  void CloseWrite() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  // Everything written, once the write end is closed.
  std::string ReadAll() {
    // The write end must be closed first. Otherwise read would block waiting for more data instead
    // of returning 0 at the end.
    CloseWrite();
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

// barPos 425 is drawn as 42 % with 8 of the bar's 20 cells filled.
ProgressView SampleView() {
  ProgressView view;
  view.title = "Lookwise 5.6 - Compacting Database...";
  view.mainLine = "Cleaning";
  view.barVisible = true;
  view.barPos = 425;
  view.secondLine = "Rows (2 Minutes remaining)";
  return view;
}

}  // namespace

// Width 0 means no fitting, so the whole line is composed. The percent is right-aligned in three
// columns, which gives "  42%".
TEST(ComposeStatusLine, TitleMainBarSecondInThatOrder) {
  std::string line = progress::ComposeStatusLine(SampleView(), 0);
  EXPECT_EQ(line,
            "Lookwise 5.6 - Compacting Database...: Cleaning [########------------]  42% "
            "Rows (2 Minutes remaining)");
}

TEST(ComposeStatusLine, NoBarBeforeTheFirstMove) {
  ProgressView view = SampleView();
  view.barVisible = false;
  view.secondLine.clear();
  EXPECT_EQ(progress::ComposeStatusLine(view, 0), "Lookwise 5.6 - Compacting Database...: Cleaning");
}

// 28 is the length of " (Please Wait, Canceling...)".
TEST(ComposeStatusLine, CancelingIsAppended) {
  ProgressView view = SampleView();
  view.canceling = true;
  std::string line = progress::ComposeStatusLine(view, 0);
  EXPECT_EQ(line.substr(line.size() - 28), " (Please Wait, Canceling...)");
}

TEST(ComposeStatusLine, LongPathIsShortenedInTheMiddleToFit) {
  ProgressView view = SampleView();
  view.title.clear();
  view.mainIsPath = true;
  view.mainLine = "/home/me/Documents/a/very/long/folder/structure/that/goes/on/and/on/report.pdf";
  std::string line = progress::ComposeStatusLine(view, 100);
  EXPECT_LE(progress::TextWidth(line), 100u);
  EXPECT_NE(line.find("/home/"), std::string::npos);
  EXPECT_NE(line.find("report.pdf"), std::string::npos);
  EXPECT_NE(line.find("..."), std::string::npos);
  EXPECT_NE(line.find("42%"), std::string::npos);
}

// The full line does not fit in 79 columns. The whole "title: " prefix is dropped, and the
// remaining 63 columns are kept intact.
TEST(ComposeStatusLine, NarrowTerminalDropsTheTitleBeforeTheWork) {
  std::string line = progress::ComposeStatusLine(SampleView(), 79);
  EXPECT_EQ(line.find("Lookwise"), std::string::npos);
  EXPECT_EQ(line, "Cleaning [########------------]  42% Rows (2 Minutes remaining)");
}

// Each redraw writes a carriage return, the line, and an erase-to-end-of-line. A view that has not
// changed writes nothing. Destroying the renderer writes one last carriage return and erase to
// wipe the line.
TEST(ProgressRenderer, ForcedOutputRedrawsInPlaceAndWipesAtTheEnd) {
  Pipe pipe;
  ProgressView view = SampleView();
  std::string first = progress::ComposeStatusLine(view, 0);
  std::string second;
  {
    // Always mode draws even though the descriptor is a pipe, not a terminal.
    ProgressRenderer renderer({pipe.WriteEnd(), ProgressOutput::Mode::Always});
    ASSERT_TRUE(renderer.Enabled());
    renderer.Draw(view);
    renderer.Draw(view);  // unchanged: nothing written
    view.barPos = 500;
    second = progress::ComposeStatusLine(view, 0);
    renderer.Draw(view);
  }
  EXPECT_EQ(pipe.ReadAll(), "\r" + first + "\x1b[K" + "\r" + second + "\x1b[K" + "\r\x1b[K");
}

TEST(ProgressRenderer, SilentWhenTheOutputIsNoTerminal) {
  Pipe pipe;
  {
    // In Auto mode the renderer disables itself on a pipe, so neither Draw nor destruction writes
    // anything.
    ProgressRenderer renderer({pipe.WriteEnd(), ProgressOutput::Mode::Auto});
    EXPECT_FALSE(renderer.Enabled());
    renderer.Draw(SampleView());
  }
  EXPECT_EQ(pipe.ReadAll(), "");
}

// The first hidden Draw wipes the line. The second writes nothing, and destruction adds no further
// wipe.
TEST(ProgressRenderer, HiddenWindowWipesTheLine) {
  Pipe pipe;
  ProgressView view = SampleView();
  std::string line = progress::ComposeStatusLine(view, 0);
  {
    ProgressRenderer renderer({pipe.WriteEnd(), ProgressOutput::Mode::Always});
    renderer.Draw(view);
    view.visible = false;
    renderer.Draw(view);
    renderer.Draw(view);
  }
  EXPECT_EQ(pipe.ReadAll(), "\r" + line + "\x1b[K" + "\r\x1b[K");
}

TEST(ProgressRenderer, NamesFromTheDiskCannotSendTheTerminalSequences) {
  // A folder that sets the window title, a file that writes the clipboard
  // (OSC 52) and a C1 control that starts a sequence on some terminals.
  ProgressView view = SampleView();
  view.title = "Lookwise 5.6 - Indexing \x1b]0;PWNED\x07";
  view.mainLine = "/data/x\x1b]0;PWNED\x07y/";
  view.mainIsPath = true;
  view.secondLine = "evil\x1b]52;c;ZXZpbA==\x07 \xc2\x9b" "2J";
  for (size_t width : {size_t(0), size_t(79), size_t(200)}) {
    SCOPED_TRACE(width);
    Pipe pipe;
    {
      ProgressRenderer renderer({pipe.WriteEnd(), ProgressOutput::Mode::Always});
      renderer.Draw(view);
    }
    std::string drawn = pipe.ReadAll();
    // Only the renderer's own carriage returns and erase sequences remain.
    for (const std::string own : {"\r", "\x1b[K"}) {
      for (size_t at; (at = drawn.find(own)) != std::string::npos;) drawn.erase(at, own.size());
    }
    for (unsigned char c : drawn) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c) << " in " << drawn;
    EXPECT_EQ(drawn.find("\xc2\x9b"), std::string::npos) << drawn;
    const std::string line = progress::ComposeStatusLine(view, width);
    // ESC is written as the literal four characters "\x1b", so the name stays visible but inert.
    EXPECT_NE(line.find("\\x1b]"), std::string::npos) << line;
  }
  EXPECT_NE(progress::ComposeStatusLine(view, 0).find("/data/x\\x1b]0;PWNED\\x07y/"), std::string::npos);
  EXPECT_NE(progress::ComposeStatusLine(view, 0).find("\\u009b2J"), std::string::npos);
}
