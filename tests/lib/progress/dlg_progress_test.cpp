// The progress window end to end: the worker side, the window thread and
// the dialog talking through their message loops.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Messages.h"
#include "progress/DlgProgress.h"
#include "progress/ProgressShower.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// Every message the dialog handled, with what it showed afterwards.
class DialogRecorder {
 public:
  // One handled message, paired with the view the dialog showed right after handling it.
  struct Entry {
    platform::Message msg;
    ProgressView view;
  };
  using Predicate = std::function<bool(const Entry&)>;

  ProgressDialogHook Hook() {
    // Runs on the dialog's thread, so it appends under the mutex and then wakes any WaitFor.
    return [this](const platform::Message& msg, const ProgressView& view) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({msg, view});
      }
      changed_.notify_all();
    };
  }

  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers can loop without holding the lock while the dialog keeps
    // appending.
    return entries_;
  }

  int Count(uint32_t id) {
    int n = 0;
    for (const auto& e : Entries()) n += e.msg.id == id;
    return n;
  }

  // Main lines shown by texts of display type `type`, in order.
  std::vector<std::string> TextsShown(int type) {
    std::vector<std::string> out;
    for (const auto& e : Entries()) {
      // Only text messages whose lParam carries the display type are counted. Status-line texts
      // are read from secondLine, where the dialog shows them.
      if (e.msg.id != kMsgInformProgress || e.msg.lParam != type) continue;
      out.push_back(type == pmMainLine ? e.view.mainLine : type == pmTitle ? e.view.title : e.view.secondLine);
    }
    return out;
  }

  ProgressView Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.empty() ? ProgressView{} : entries_.back().view;
  }

  // Waits until an entry satisfies `pred`; gives up (false) after a long
  // while so a broken window fails the test instead of hanging it.
  bool WaitFor(const Predicate& pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t checked = 0;
    // `checked` persists across wakeups, so each entry is passed to `pred` exactly once.
    // Predicates that count, such as ++ticks, rely on this.
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (; checked < entries_.size(); ++checked) {
        if (pred(entries_[checked])) return true;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

bool IsTick(const DialogRecorder::Entry& e) {
  // A tick is a timer message from the dialog's own tick timer, not from any other timer.
  return e.msg.id == platform::kTimerMessage && e.msg.wParam == _CDlgProgress::kTickTimer;
}

// A clock the test moves by hand.
struct ManualClock {
  progress::TimePoint now = progress::TimePoint{} + std::chrono::hours(1);
  CDlgProgress::ClockFn Fn() {
    // The lambda reads `now` on each call, so later changes are seen. It holds `this`, so the
    // clock must outlive the dialog using it.
    return [this] { return now; };
  }
};

// Polls `check` until it holds, for at most a long while.
template <typename F>
bool Eventually(F check) {
  // 2000 polls of 10 ms give about 20 seconds, the same limit as WaitFor, followed by one last
  // check.
  for (int i = 0; i < 2000; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return check();
}

class DlgProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lw-progress-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Every folder variable points into the temporary folder, so anything derived from them stays
    // out of the user's real folders.
    for (const char* var : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR", "LOOKWISE_HOME"}) {
      setenv(var, dir_.c_str(), 1);
    }
    // Mode Never on standard error: no terminal line is drawn, and only the hook sees views.
    dlg_.SetOutput({2, ProgressOutput::Mode::Never});
    // The clock and hook are set before each test's Init5, so the first message is already
    // recorded and timed by hand.
    dlg_.SetClock(clock_.Fn());
    dlg_.SetDialogHook(recorder_.Hook());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A synchronous text: when it returns, everything posted before has been
  // handled by the dialog.
  void Fence() { dlg_.DisplayNoLatency(pmTitle, "fence"); }

  std::string dir_;
  ManualClock clock_;
  DialogRecorder recorder_;
  CDlgProgress dlg_;  // last: its window ends before the recorder goes
};

TEST_F(DlgProgressTest, CreationHandsOverTheInitialData) {
  dlg_.PreInit(0xffffff, 0xffffff, 16185078, 0xda0000, 0xff0000);
  ASSERT_TRUE(dlg_.Init5(1000, true, 17, true, true, false, false));
  EXPECT_TRUE(dlg_.IsCreated());
  // The initial data goes to the dialog exactly once, at creation.
  EXPECT_EQ(recorder_.Count(kMsgSendInitData), 1);
  ProgressView view = recorder_.Last();
  EXPECT_TRUE(view.cancelVisible);
  EXPECT_TRUE(view.mainIsPath);
  // One window per object at a time.
  EXPECT_FALSE(dlg_.Init5(1000, true, 17, true, true, false, false));
}

TEST_F(DlgProgressTest, RepeatedPercentIsPostedOnceAndTheFirstOneStarts) {
  ASSERT_TRUE(dlg_.Init5(1000, true, 17, true, false, false, false));
  // Fifty identical calls give one start message and one move message.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(dlg_.PercentComplete(5, -1, true));
  Fence();
  EXPECT_EQ(recorder_.Count(kMsgStartProgress), 1);
  EXPECT_EQ(recorder_.Count(kMsgMoveProgress), 1);

  // As (percent, bound) pairs: (6,7) ×3, (5,6) ×2, (7,8). Only changes from the previous call are
  // posted, giving 3 more moves for a total of 4. A step back to 5 still counts.
  for (int p : {6, 6, 6, 5, 5, 7}) dlg_.PercentComplete(p, p + 1, false);
  Fence();
  EXPECT_EQ(recorder_.Count(kMsgStartProgress), 1);
  EXPECT_EQ(recorder_.Count(kMsgMoveProgress), 4);
}

TEST_F(DlgProgressTest, StartCarriesTimerAndIncrement) {
  ASSERT_TRUE(dlg_.Init5(1250, true, -1, false, false, false, false));
  dlg_.SetProgInc(8);
  dlg_.PercentComplete(0, -1, false);
  Fence();
  for (const auto& e : recorder_.Entries()) {
    if (e.msg.id != kMsgStartProgress) continue;
    // wParam carries Init5's first argument, 1250, and lParam carries the increment from
    // SetProgInc.
    EXPECT_EQ(e.msg.wParam, 1250);
    EXPECT_EQ(e.msg.lParam, 8);
  }
  EXPECT_EQ(recorder_.Count(kMsgStartProgress), 1);
}

TEST_F(DlgProgressTest, MainLineTextsWithin212msAreDroppedUnlessNoLatency) {
  ASSERT_TRUE(dlg_.Init5(1000, true, 17, true, false, false, false));
  // Trace: "first" shows at 0 ms. "second" at 100 ms is dropped. "third" bypasses the limit and
  // restarts it. "fourth", 150 ms later, is dropped. "fifth", exactly 212 ms later, shows, so the
  // limit counts from the last text shown and 212 ms already passes.
  dlg_.Display(pmMainLine, "first");
  clock_.now += milliseconds(100);
  dlg_.Display(pmMainLine, "second");
  dlg_.DisplayNoLatency(pmMainLine, "third");
  clock_.now += milliseconds(150);  // 150 ms after "third"
  dlg_.Display("fourth");
  clock_.now += milliseconds(62);  // 212 ms after "third"
  dlg_.Display("fifth");
  // Throttling is off, so "sixth" shows with no clock step.
  dlg_.DisplayByLatency(false);
  dlg_.Display("sixth");
  EXPECT_EQ(recorder_.TextsShown(pmMainLine), (std::vector<std::string>{"first", "third", "fifth", "sixth"}));
  EXPECT_EQ(recorder_.Last().mainLine, "sixth");
}

TEST_F(DlgProgressTest, SecondAndStatusLines) {
  ASSERT_TRUE(dlg_.Init5(1000, true, -1, false, false, false, false));
  dlg_.Display(pmSecondLine, "Scanning");
  EXPECT_EQ(recorder_.Last().secondLine, "Scanning");
  dlg_.Display(pmStatusLine, "< Sizing Index: 1,200 Files >");
  EXPECT_EQ(recorder_.Last().secondLine, "< Sizing Index: 1,200 Files >");
  dlg_.Display(pmTitle, "Lookwise 5.6 - Deep Searching...");
  EXPECT_EQ(recorder_.Last().title, "Lookwise 5.6 - Deep Searching...");
}

// A failure with text puts "Failed: " on the main line and the text on the second line. Empty text
// keeps the earlier second line. Success shows "Success!" and fills the bar.
TEST_F(DlgProgressTest, StopShowsTheOutcome) {
  struct Case {
    int stopType;
    const char* text;
    const char* mainLine;
    const char* secondLine;
    bool failed;
    bool completed;
  } cases[] = {
      {esFailed, "Indexing Canceled", "Failed: ", "Indexing Canceled", true, false},
      {esSucceeded, "Completed", "Success!", "Completed", false, true},
      {esFailed, "", "Failed: ", "Scanning", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case needs its own recorder and dialog, because Stop ends the progress. These run on
    // the real clock.
    DialogRecorder recorder;
    CDlgProgress dlg;
    dlg.SetOutput({2, ProgressOutput::Mode::Never});
    dlg.SetDialogHook(recorder.Hook());
    ASSERT_TRUE(dlg.Init5(1000, true, -1, false, false, false, false));
    dlg.DisplayNoLatency(pmSecondLine, "Scanning");
    dlg.PercentComplete(40, 100, false);
    dlg.Stop(c.stopType, c.text, false);
    ProgressView view = recorder.Last();
    EXPECT_EQ(view.mainLine, c.mainLine);
    EXPECT_EQ(view.secondLine, c.secondLine);
    EXPECT_EQ(view.failed, c.failed);
    EXPECT_EQ(view.completed, c.completed);
    // The bar runs 0–1000: 40 of 100 gives 400, which a failure leaves in place.
    EXPECT_EQ(view.barPos, c.completed ? 1000 : 400);
    EXPECT_EQ(recorder.Count(kMsgStopProgress), 1);
  }
}

TEST_F(DlgProgressTest, StopWithCloseEndsTheWindowAndLaterCallsDoNotBlock) {
  ASSERT_TRUE(dlg_.Init5(1000, true, 17, true, false, false, false));
  dlg_.PercentComplete(30, 100, false);
  dlg_.Stop(esSucceeded, "Completed", true);
  // The close is handled on the window thread, so the test waits for it rather than checking at
  // once.
  ASSERT_TRUE(recorder_.WaitFor([](const auto& e) { return e.msg.id == kMsgClose; }));
  // The dialog is gone: texts are not handled, nothing waits for them.
  int before = recorder_.Count(kMsgInformProgress);
  // After the close these calls still return true but return at once, and no new texts reach the
  // dialog.
  EXPECT_TRUE(dlg_.DisplayNoLatency(pmMainLine, "after the end"));
  EXPECT_TRUE(dlg_.PercentComplete(50, 100, true));
  EXPECT_EQ(recorder_.Count(kMsgInformProgress), before);
  // Ending through Stop is not a request to exit.
  EXPECT_FALSE(dlg_.ExitNow());
}

TEST_F(DlgProgressTest, ReachingTheBoundCompletesWithZeroSecondsLeft) {
  // The third argument, 60, is the percentage below which the tick shows that the time left is
  // still being calculated.
  ASSERT_TRUE(dlg_.Init5(20, true, 60, false, false, false, false));
  dlg_.DisplayNoLatency(pmSecondLine, "Scanning");
  dlg_.PercentComplete(50, 100, false);
  // Below the threshold of 60 % the estimate is still being calculated.
  ASSERT_TRUE(recorder_.WaitFor([](const auto& e) {
    return IsTick(e) && e.view.secondLine == "Scanning (<Calculating Time Remaining>)";
  }));
  dlg_.PercentComplete(100, 100, false);
  ASSERT_TRUE(recorder_.WaitFor([](const auto& e) { return e.msg.id == kMsgMoveProgress && e.msg.wParam == 100; }));
  // Reaching the bound marks the view completed without any call to Stop.
  EXPECT_EQ(recorder_.Last().mainLine, "Success");
  EXPECT_TRUE(recorder_.Last().completed);
  ASSERT_TRUE(recorder_.WaitFor([](const auto& e) { return IsTick(e) && e.view.completed; }));
  for (const auto& e : recorder_.Entries()) {
    if (IsTick(e) && e.view.completed) {
      // Every completed tick shows zero seconds left, never an earlier estimate.
      EXPECT_EQ(e.view.secondLine, "Scanning (0 Seconds)");
    }
  }
}

TEST_F(DlgProgressTest, NoEstimateWhenSwitchedOffOrTheRangeIsNotPercent) {
  // A threshold of -1 switches the estimate off. A bound of 250 is not a percent range, so even a
  // threshold of 0 shows none.
  for (auto [threshold, bound] : {std::pair{-1, 100}, std::pair{0, 250}}) {
    DialogRecorder recorder;
    CDlgProgress dlg;
    dlg.SetOutput({2, ProgressOutput::Mode::Never});
    dlg.SetDialogHook(recorder.Hook());
    ASSERT_TRUE(dlg.Init5(20, true, threshold, false, false, false, false));
    dlg.DisplayNoLatency(pmSecondLine, "Scanning");
    dlg.PercentComplete(50, bound, false);
    int ticks = 0;
    // Waits for three ticks. None of them may add an estimate to the second line.
    ASSERT_TRUE(recorder.WaitFor([&](const auto& e) { return IsTick(e) && ++ticks == 3; }));
    for (const auto& e : recorder.Entries()) {
      if (IsTick(e)) {
        EXPECT_EQ(e.view.secondLine, "Scanning") << threshold;
      }
    }
  }
}

TEST_F(DlgProgressTest, TimerCreepsTheBarUpToTheBound) {
  ASSERT_TRUE(dlg_.Init5(20, true, -1, false, false, false, false));
  dlg_.SetProgInc(4);
  // From 10 % with a bound of 11 %, the timer steps the bar up from 100 to 110 and no further.
  dlg_.PercentComplete(10, 11, false);
  ASSERT_TRUE(recorder_.WaitFor([](const auto& e) { return IsTick(e) && e.view.barPos == 110; }));
  int ticksAfter = 0;
  // Four more ticks at 110, together with the check below that no view ever passed 110, show the
  // bar stops at the bound.
  ASSERT_TRUE(recorder_.WaitFor([&](const auto& e) { return IsTick(e) && e.view.barPos == 110 && ++ticksAfter == 4; }));
  for (const auto& e : recorder_.Entries()) EXPECT_LE(e.view.barPos, 110);
}

TEST_F(DlgProgressTest, BarFollowsAGrowingFile) {
  fs::path file = fs::path(dir_) / "growing.bin";
  { std::ofstream(file, std::ios::binary); }
  ASSERT_TRUE(dlg_.Init5(20, true, -1, false, false, false, false));
  // The expected size is 1000 bytes, so the bar follows the file's size: 500 bytes gives 500, and
  // 1500 bytes is held at 1000.
  dlg_.CalcPercentDone_OnFileSize(1000, file.string(), 100);
  { std::ofstream(file, std::ios::binary) << std::string(500, 'x'); }
  ASSERT_TRUE(recorder_.WaitFor([](const auto& e) { return IsTick(e) && e.view.barPos == 500; }));
  EXPECT_TRUE(recorder_.Last().barVisible);
  { std::ofstream(file, std::ios::binary) << std::string(1500, 'x'); }
  ASSERT_TRUE(recorder_.WaitFor([](const auto& e) { return IsTick(e) && e.view.barPos == 1000; }));
}

TEST_F(DlgProgressTest, CtrlCCancelsThenAsksToExitAndIsHandedBack) {
  struct sigaction mine {}, previous {};
  // A do-nothing handler keeps raise() from ending the test. The previous handler is saved for
  // restoring at the end.
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &mine, &previous), 0);
  {
    DialogRecorder recorder;
    ManualClock clock;
    CDlgProgress dlg;
    dlg.SetOutput({2, ProgressOutput::Mode::Never});
    dlg.SetClock(clock.Fn());
    dlg.SetDialogHook(recorder.Hook());
    ASSERT_TRUE(dlg.Init5(1000, true, 17, true, false, false, false));
    EXPECT_TRUE(dlg.PercentComplete(10, -1, true));

    raise(SIGINT);
    ASSERT_TRUE(recorder.WaitFor([](const auto& e) { return e.view.canceling; }));
    // The worker sees the cancel at its next pump, which is throttled.
    EXPECT_FALSE(dlg.CanceledByUser_FAST());
    // Moving the clock one pump interval lets the next PercentComplete pump and see the cancel,
    // which it reports by returning false.
    clock.now += progress::kPumpInterval;
    EXPECT_FALSE(dlg.PercentComplete(11, -1, true));
    EXPECT_TRUE(dlg.CanceledByUser());
    EXPECT_FALSE(dlg.Display("still canceled"));
    EXPECT_FALSE(dlg.ExitNow());

    // A second Ctrl-C while canceling becomes a request to exit.
    raise(SIGINT);
    EXPECT_TRUE(Eventually([&] { return dlg.ExitNow(); }));
  }
  struct sigaction now {};
  // After the dialog is gone, the handler is the one the test installed, so the dialog put back
  // what it found.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, mine.sa_handler);
  sigaction(SIGINT, &previous, nullptr);
}

TEST_F(DlgProgressTest, ExitMessageClosesTheWindowAndCancelsTheWork) {
  ASSERT_TRUE(dlg_.Init5(1000, true, 17, true, false, false, false));
  EXPECT_TRUE(dlg_.PercentComplete(10, -1, true));
  // The exit message is broadcast by name. The dialog both asks to exit and cancels the work.
  ASSERT_TRUE(platform::BroadcastMessage(kExitNowMessageName));
  EXPECT_TRUE(Eventually([&] { return dlg_.ExitNow(); }));
  EXPECT_TRUE(dlg_.CanceledByUser_FAST());
  // Nothing is left to answer texts, and nothing waits for an answer.
  EXPECT_FALSE(dlg_.DisplayNoLatency(pmMainLine, "after exit"));
  // Stop after the exit must return even though no window is left to answer it.
  dlg_.Stop(esFailed, "Indexing Canceled", false);
}

TEST_F(DlgProgressTest, HiddenWindowAndCancelButton) {
  // Created hidden with the cancel button off. Each later change is posted, so Fence makes it
  // visible to the checks.
  ASSERT_TRUE(dlg_.Init5(1000, false, 17, true, false, false, false));
  EXPECT_FALSE(recorder_.Last().cancelVisible);
  dlg_.ShowCancelButton(1);
  dlg_.ShowWindow(kShowHide);
  Fence();
  EXPECT_TRUE(recorder_.Last().cancelVisible);
  EXPECT_FALSE(recorder_.Last().visible);
  dlg_.ShowWindow(kShowNormal);
  Fence();
  EXPECT_TRUE(recorder_.Last().visible);
}

TEST_F(DlgProgressTest, DrawsOnAForcedOutputAndWipesTheLineAtTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    CDlgProgress dlg;
    // Mode Always draws onto the pipe even though a pipe is not a terminal.
    dlg.SetOutput({fds[1], ProgressOutput::Mode::Always});
    ASSERT_TRUE(dlg.Init5(1000, true, -1, false, false, false, false));
    dlg.DisplayNoLatency(pmTitle, "Lookwise 5.6 - Patching");
    dlg.DisplayNoLatency(pmMainLine, "Patching...");
    dlg.PercentComplete(40, 100, false);
    dlg.Stop(esSucceeded, "Completed", false);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  EXPECT_NE(out.find("\rLookwise 5.6 - Patching: Patching..."), std::string::npos) << out;
  // The finished line shows title, main line, a full 20-mark bar, 100 % and the stop text.
  EXPECT_NE(out.find("Lookwise 5.6 - Patching: Success! [####################] 100% Completed"), std::string::npos)
      << out;
  ASSERT_GE(out.size(), 4u);
  // At the end, a carriage return and the ANSI erase-to-end-of-line sequence wipe the drawn line.
  EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[K");
}

// An installed window form: it gets every view in place of the terminal
// line, its Cancel reaches the worker, and a Cancel pressed after the
// progress window ended does nothing (the window's click may come late).
class RecordingWindow : public IProgressWindow {
 public:
  // State shared between the test and the window. It is held by shared_ptr, so it outlives the
  // window and shows that the window was destroyed.
  struct Shared {
    std::mutex mutex;
    std::vector<ProgressView> views;
    ProgressCancelFn cancel;
    bool destroyed = false;
  };
  explicit RecordingWindow(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  ~RecordingWindow() override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->destroyed = true;
  }
  void Draw(const ProgressView& view) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->views.push_back(view);
  }

 private:
  std::shared_ptr<Shared> shared_;
};

TEST(DlgProgressWindowForm, DrawsInsteadOfTheLineAndTakesCancel) {
  auto shared = std::make_shared<RecordingWindow::Shared>();
  // The factory keeps the cancel function it is given, so the test can press Cancel as the window
  // would.
  SetProgressWindowFactory([shared](ProgressCancelFn cancel) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->cancel = std::move(cancel);
    return std::make_unique<RecordingWindow>(shared);
  });
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ProgressCancelFn cancel;
  {
    CDlgProgress dlg;
    // The choice left to the program: the window form draws, the line not.
    dlg.SetOutput({fds[1], ProgressOutput::Mode::Auto});
    ASSERT_TRUE(dlg.Init5(1000, true, -1, false, true, false, false));
    dlg.DisplayNoLatency(pmMainLine, "/home/me/report.txt");
    dlg.PercentComplete(30, 100, false);
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      ASSERT_TRUE(shared->cancel);
      cancel = shared->cancel;
    }
    // Joined before polling, so the cancel call has finished when the check starts.
    std::thread([&] { cancel(); }).join();  // from the window's thread
    EXPECT_TRUE(Eventually([&] { return dlg.CanceledByUser(); }));
    dlg.Stop(esFailed, "Canceled by User", false);
    dlg.DisplayNoLatency(pmTitle, "fence");
  }
  // Clears the factory so later tests draw the terminal line again.
  SetProgressWindowFactory({});
  cancel();  // the progress window is gone: nothing happens
  close(fds[1]);
  char buf[64];
  // read() returns 0: the write end is closed and no byte was ever written to it.
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 0);  // not a byte on the line
  close(fds[0]);

  std::lock_guard<std::mutex> lock(shared->mutex);
  EXPECT_TRUE(shared->destroyed);
  ASSERT_FALSE(shared->views.empty());
  bool sawPath = false, sawCanceling = false;
  for (const ProgressView& v : shared->views) {
    sawPath = sawPath || (v.mainLine == "/home/me/report.txt" && v.mainIsPath);
    sawCanceling = sawCanceling || v.canceling;
  }
  EXPECT_TRUE(sawPath);
  EXPECT_TRUE(sawCanceling);
  // The window's last view is the failed stop, with the stop text on the second line.
  EXPECT_EQ(shared->views.back().mainLine, "Failed: ");
  EXPECT_EQ(shared->views.back().secondLine, "Canceled by User");
}

// Without Init5, calls return their defaults and neither block nor fail.
TEST(DlgProgressWithoutWindow, CallsAreHarmless) {
  CDlgProgress dlg;
  EXPECT_FALSE(dlg.IsCreated());
  EXPECT_TRUE(dlg.Display("nothing"));
  EXPECT_TRUE(dlg.PercentComplete(50));
  EXPECT_FALSE(dlg.CanceledByUser());
  dlg.Stop(esSucceeded, "Completed", true);
  EXPECT_FALSE(dlg.ExitNow());
}

}  // namespace
