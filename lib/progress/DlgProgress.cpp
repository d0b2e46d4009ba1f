// The worker side of a progress window.
#include "progress/DlgProgress.h"

#include <algorithm>
#include <thread>

namespace {

// Creation handshake: how long the worker waits for a reply when its queue
// is empty, and how long the dialog gets to set itself up before it is sent
// its initial data.
constexpr std::chrono::milliseconds kCreateWait{84};
// The initial data is posted only once the dialog's loop exists and more than this much time has
// passed since the thread started.
constexpr std::chrono::milliseconds kCreateSettle{60};
constexpr std::chrono::milliseconds kAfterInitData{10};

}  // namespace

// The default clock reads the steady clock each time. SetClock swaps it for the throttles only.
CDlgProgress::CDlgProgress() : clock_([] { return progress::Clock::now(); }) {}

// The thread is reset first, which closes the dialog and joins it. The dialog holds a pointer to
// reply_ and may still post replies, so reply_ must outlive it.
CDlgProgress::~CDlgProgress() { thread_.reset(); }

void CDlgProgress::PreInit(uint32_t color1, uint32_t color2, uint32_t color3, uint32_t color4, uint32_t color5) {
  init_.colors[0] = color1;
  init_.colors[1] = color2;
  init_.colors[2] = color3;
  init_.colors[3] = color4;
  init_.colors[4] = color5;
  // colorsSet tells the dialog that the colours were given. They travel with the rest of init_ in
  // the init-data message.
  init_.colorsSet = true;
}

bool CDlgProgress::Init5(int timerMs, bool showCancel, int estimateThreshold, bool extraSwitch, bool ellipsisPaths,
                         bool allowBackwards, bool lastSwitch) {
  return Init({.timerMs = timerMs,
               .showCancel = showCancel,
               .estimateThreshold = estimateThreshold,
               .extraSwitch = extraSwitch,
               .ellipsisPaths = ellipsisPaths,
               .allowBackwards = allowBackwards,
               .lastSwitch = lastSwitch});
}

bool CDlgProgress::Init(const ProgressOptions& options) {
  init_.timerMs = options.timerMs;
  init_.showCancel = options.showCancel;
  init_.estimateThreshold = options.estimateThreshold;
  init_.extraSwitch = options.extraSwitch;
  init_.ellipsisPaths = options.ellipsisPaths;
  init_.allowBackwards = options.allowBackwards;
  init_.lastSwitch = options.lastSwitch;
  // The options only take effect through _Create, which copies nothing itself. The dialog reads
  // init_ by pointer.
  return _Create();
}

void CDlgProgress::ResetForNewWindow() {
  thread_.reset();
  textStamps_ = {};
  lastPump_.reset();
  lastPercent_.reset();
  initComplete_ = false;
  started_ = false;
  canceled_ = false;
  stopped_ = false;
}

bool CDlgProgress::_Create() {
  // A new window is refused while the previous window's thread is still running.
  if (thread_ && !thread_->Ended()) return false;
  // Clears the throttle stamps, the remembered percent and the cancel and stop flags so a second
  // window starts fresh. exitNow_ is kept.
  ResetForNewWindow();
  // The reply loop is made once and reused by every later window.
  if (!reply_) reply_ = std::make_unique<platform::MessageLoop>(/*listenOnBus=*/false);

  thread_ = std::make_unique<CDlgProgressThread>(CDlgProgressThread::Setup{output_, hook_});
  if (!thread_->Start()) {
    thread_.reset();
    return false;
  }

  // The creation handshake always runs on real time: the injected clock
  // only governs the throttles.
  const auto start = progress::Clock::now();
  bool initDataSent = false;
  while (!initComplete_) {
    platform::Message msg;
    // Waits up to 84 ms for one reply. OnReply sets initComplete_ when kMsgCompletedInit arrives,
    // but may also record a cancel or exit during the wait.
    if (reply_->GetMessage(&msg, kCreateWait)) OnReply(msg);
    if (initComplete_) break;
    // A dialog that ended before confirming (it was told to exit, say) is
    // the reply window going away: creation fails.
    if (thread_->Ended()) {
      thread_.reset();
      return false;
    }
    platform::MessageLoop* dialog = thread_->DialogLoop();
    if (!initDataSent && dialog && progress::Clock::now() - start > kCreateSettle) {
      // Both pointers are to members of this object. The dialog copies *init_ and keeps reply_ for
      // its replies, which is why the destructor joins the thread before reply_ goes.
      dialog->Post(kMsgSendInitData, reinterpret_cast<int64_t>(reply_.get()), reinterpret_cast<int64_t>(&init_));
      initDataSent = true;
      std::this_thread::sleep_for(kAfterInitData);
    }
  }
  return true;
}

void CDlgProgress::DoPost(uint32_t id, int64_t wParam, int64_t lParam) {
  // Messages before the dialog confirmed its init, or after the thread was dropped, are silently
  // discarded.
  if (!initComplete_ || !thread_) return;
  if (platform::MessageLoop* dialog = thread_->DialogLoop()) dialog->Post(id, wParam, lParam);
}

void CDlgProgress::StartIfNeeded() {
  if (started_ || !initComplete_) return;
  // The timer interval and progInc_ go out with the first start only. started_ keeps later calls
  // from restarting the dialog's timer.
  DoPost(kMsgStartProgress, init_.timerMs, progInc_);
  started_ = true;
}

bool CDlgProgress::PercentComplete(int percent, int bound, bool pumpMessages) {
  if (initComplete_) {
    StartIfNeeded();
    // An empty lastPercent_ never equals a value, so the first call always posts.
    if (lastPercent_ != percent) {
      DoPost(kMsgMoveProgress, percent, bound);
      lastPercent_ = percent;
    }
    if (pumpMessages) PumpMessages();
  }
  return !canceled_;
}

bool CDlgProgress::CanceledByUser() {
  PumpMessages();
  return canceled_;
}

bool CDlgProgress::Display(int type, const std::string& text) { return DoDisplay(type, text, !byLatency_); }

bool CDlgProgress::DisplayNoLatency(int type, const std::string& text) { return DoDisplay(type, text, true); }

bool CDlgProgress::Display(int64_t done, int64_t total, const std::string& text) {
  if (total > 0) {
    // Example: done 50 of total 200 gives 25. done above total is held at 100. A total of 0 or
    // less leaves the bar where it is and only shows the text.
    int64_t percent = std::clamp<int64_t>(done * 100 / total, 0, 100);
    PercentComplete(static_cast<int>(percent), 100, false);
  }
  return Display(pmMainLine, text);
}

bool CDlgProgress::DoDisplay(int type, const std::string& text, bool noLatency) {
  if (initComplete_) {
    // TakeTextSlot decides from the text type, the noLatency flag and the clock whether this text
    // goes out now. A text that is refused is dropped, not queued.
    if (progress::TakeTextSlot(textStamps_, type, noLatency, clock_())) {
      ProgressTextRecord record{text.size(), text.data()};
      // The record points into `text` and lives in this frame. Send blocks until the dialog has
      // copied it, so neither may outlive this call otherwise.
      thread_->Send(platform::Message{kMsgInformProgress, reinterpret_cast<int64_t>(&record), type});
    }
    PumpMessages();
  }
  return !canceled_;
}

void CDlgProgress::CalcPercentDone_OnFileSize(int64_t expectedSize, const std::string& fileName, int bound) {
  if (!initComplete_) return;
  StartIfNeeded();
  // The file name is sent synchronously first, so the dialog already holds it when the measure
  // message arrives. The dialog only starts measuring when a name is set.
  DoDisplay(pmSizeFile, fileName, true);
  DoPost(kMsgCalcPercentOnFileSize, expectedSize, bound);
}

void CDlgProgress::ShowCancelButton(int show) { DoPost(kMsgShowCancelButton, show); }

void CDlgProgress::ShowWindow(int command) { DoPost(kMsgShowWindow, command); }

void CDlgProgress::Stop(int stopType, const std::string& text, bool close) {
  // Without a window, Stop only marks the operation as stopped.
  if (!initComplete_) {
    stopped_ = true;
    return;
  }
  DoPost(kMsgStopProgress);
  if (close) {
    // Bound -1 moves the bar to full without the dialog taking this as a completion, so no
    // "Success" line is shown before the close.
    DoPost(kMsgMoveProgress, 100, -1);
    lastPercent_ = 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DoPost(kMsgClose);
    stopped_ = true;
    return;
  }
  if (stopType == esFailed) {
    DoPost(kMsgActionFailed);
    DoDisplay(pmMainLine, "Failed: ", true);
  } else if (stopType == esSucceeded) {
    // Percent and bound both 100 is what makes the dialog mark the operation completed.
    DoPost(kMsgMoveProgress, 100, 100);
    lastPercent_ = 100;
    DoDisplay(pmMainLine, "Success!", true);
  }
  if (!text.empty()) DoDisplay(pmSecondLine, text, true);
  stopped_ = true;
}

bool CDlgProgress::ExitNow() {
  if (reply_) {
    // Drains every waiting reply, bypassing the pump throttle, so an exit request already queued
    // is seen.
    while (reply_->PumpOne([this](const platform::Message& msg) { OnReply(msg); })) {
    }
  }
  return exitNow_;
}

void CDlgProgress::PumpMessages() {
  if (!reply_) return;
  auto now = clock_();
  // At most one pump per kPumpInterval by clock_, and each pump takes a single reply. Calls in
  // between return at once.
  if (!progress::IntervalPassed(lastPump_, now, progress::kPumpInterval)) return;
  lastPump_ = now;
  reply_->PumpOne([this](const platform::Message& msg) { OnReply(msg); });
}

void CDlgProgress::OnReply(const platform::Message& msg) {
  switch (msg.id) {
    // Replies other than these three are ignored.
    case kMsgCanceled: OnCanceled(); break;
    case kMsgCompletedInit: OnCompletedInit(); break;
    case kMsgExit: OnExit(); break;
    default: break;
  }
}

// Leaving the program ends the operation too: a worker that only checks
// for cancel still stops.
void CDlgProgress::OnExit() {
  exitNow_ = true;
  canceled_ = true;
}
