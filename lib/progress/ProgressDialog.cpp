// The dialog side of a progress window: bar, texts, time estimate, Cancel.
#include "progress/ProgressDialog.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

// Shared by the dialog and the window's Cancel callback, which can fire on another thread and
// after the dialog has closed. The mutex and a null loop make a late click post nothing.
struct _CDlgProgress::CancelGate {
  std::mutex mutex;
  platform::MessageLoop* loop = nullptr;  // null once the dialog has closed
};

namespace {

// A window form replaces the terminal line only where the caller left the
// choice to the program.
ProgressOutput TerminalOutput(const ProgressOutput& output, bool windowed) {
  // When a window is used, the terminal renderer is switched to Never so progress is not drawn
  // twice.
  if (!windowed) return output;
  ProgressOutput none = output;
  none.mode = ProgressOutput::Mode::Never;
  return none;
}

}  // namespace

_CDlgProgress::_CDlgProgress(platform::MessageLoop& loop, ProgressOutput output, ProgressDialogHook hook)
    : loop_(loop),
      windowFactory_(output.mode == ProgressOutput::Mode::Auto ? InstalledProgressWindowFactory()
                                                               : ProgressWindowFactory()),
      renderer_(TerminalOutput(output, static_cast<bool>(windowFactory_))),
      hook_(std::move(hook)) {
  // The exit message's id is only known at run time, so DoDispatch compares it before the switch.
  exitNowMessage_ = platform::RegisterWindowMessage(kExitNowMessageName);
  if (windowFactory_) {
    cancelGate_ = std::make_shared<CancelGate>();
    cancelGate_->loop = &loop_;
    std::shared_ptr<CancelGate> gate = cancelGate_;
    // The callback captures the shared gate, not this, so it never touches a destroyed dialog.
    window_ = windowFactory_([gate] {
      std::lock_guard<std::mutex> lock(gate->mutex);
      if (gate->loop) gate->loop->Post(kMsgCommand, kCmdCancelButton);
    });
  }
}

_CDlgProgress::~_CDlgProgress() {
  // Clearing the line and closing the window again after OnClose is harmless: the gate is already
  // null and window_ empty.
  renderer_.Clear();
  CloseWindow();
}

void _CDlgProgress::CloseWindow() {
  if (cancelGate_) {
    std::lock_guard<std::mutex> lock(cancelGate_->mutex);
    // Nulling the loop under the lock means a concurrent Cancel either posts before this point or
    // sees null.
    cancelGate_->loop = nullptr;
  }
  window_.reset();
}

// The key timer runs from the start, so Ctrl-C is noticed even before the operation starts.
void _CDlgProgress::OnInitDialog() { loop_.SetTimer(kKeyTimer, kKeyInterval); }

void _CDlgProgress::OnMessage(const platform::Message& msg) {
  // Once closed, messages are neither handled nor shown to the hook.
  if (closed_) return;
  DoDispatch(msg);
  // The hook runs after dispatch and so sees the view as the message changed it.
  if (hook_) hook_(msg, view_);
}

void _CDlgProgress::DoDispatch(const platform::Message& msg) {
  if (msg.id == exitNowMessage_) {
    OnExitNow();
    return;
  }
  switch (msg.id) {
    case kMsgMoveProgress:
      OnMoveProgress(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
      break;
    case kMsgStopProgress: OnStopProgress(); break;
    case kMsgInformProgress:
      OnInformProgress(reinterpret_cast<const ProgressTextRecord*>(msg.wParam), static_cast<int>(msg.lParam));
      break;
    case kMsgActionFailed: OnActionFailed(); break;
    case kMsgStartProgress:
      OnStartProgress(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
      break;
    case kMsgSendInitData:
      OnSendInitData(reinterpret_cast<platform::MessageLoop*>(msg.wParam),
                     reinterpret_cast<const ProgressInitData*>(msg.lParam));
      break;
    case kMsgShowCancelButton: OnShowCancelButton(static_cast<int>(msg.wParam)); break;
    case kMsgShowWindow: OnShowWindow(static_cast<int>(msg.wParam)); break;
    case kMsgCalcPercentOnFileSize:
      OnCalcPercentDone_OnFileSize(msg.wParam, static_cast<int>(msg.lParam));
      break;
    case kMsgCommand:
      if (msg.wParam == kCmdCancelButton || msg.wParam == kCmdStandardCancel) OnCancel();
      break;
    case kMsgClose: OnClose(); break;
    case platform::kTimerMessage: OnTimer(static_cast<int>(msg.wParam)); break;
    default: break;
  }
}

void _CDlgProgress::OnSendInitData(platform::MessageLoop* reply, const ProgressInitData* data) {
  // The init data is copied, because it belongs to the worker. The kMsgCompletedInit reply is what
  // ends the worker's creation wait.
  if (data) init_ = *data;
  reply_ = reply;
  view_.cancelVisible = init_.showCancel;
  view_.mainIsPath = init_.ellipsisPaths;
  DoReply(kMsgCompletedInit);
  Redraw();
}

void _CDlgProgress::OnStartProgress(int intervalMs, int increment) {
  started_ = true;
  startTime_ = progress::Clock::now();
  increment_ = increment;
  // The tick interval is at least 1 ms, so 0 or a negative value cannot make a zero-period timer.
  loop_.SetTimer(kTickTimer, std::chrono::milliseconds(std::max(intervalMs, 1)));
}

void _CDlgProgress::OnMoveProgress(int percent, int bound) {
  // Percent 0 with bound 0 resets the bar and its range, bypassing the backwards rule.
  if (percent == 0 && bound == 0) {
    view_.barPos = 0;
    rangeEnd_ = 0;
    Redraw();
    return;
  }
  if (percent != 0) view_.barVisible = true;
  // MovedBarPos gets the allowBackwards option, so whether the bar may fall back is decided there.
  view_.barPos = progress::MovedBarPos(view_.barPos, percent, init_.allowBackwards);
  rangeEnd_ = progress::BarRangeEnd(percent, bound);
  // Completion is taken once, and only when both percent and bound are at least 100. Stop with
  // close sends bound -1 and so never completes.
  if (percent >= 100 && bound >= 100 && !view_.completed) {
    view_.completed = true;
    view_.mainLine = "Success";
    if (ShowsEstimate()) estimate_ = "0 Seconds";
  }
  RefreshSecondLine();
  Redraw();
}

void _CDlgProgress::OnStopProgress() {
  loop_.KillTimer(kTickTimer);
  // A stopped operation has no time left to estimate; only a completed one
  // keeps its "0 Seconds".
  if (!view_.completed) estimate_.clear();
  RefreshSecondLine();
  Redraw();
}

void _CDlgProgress::OnInformProgress(const ProgressTextRecord* record, int type) {
  if (!record) return;
  // The text is copied now: the record lives on the worker's stack only for the duration of the
  // synchronous send. Null data gives an empty text.
  std::string text = record->data ? std::string(record->data, record->length) : std::string();
  switch (type) {
    case pmMainLine: view_.mainLine = text; break;
    case pmSecondLine:
      secondText_ = text;
      RefreshSecondLine();
      break;
    case pmTitle: view_.title = text; break;
    case pmStatusLine: view_.secondLine = text; break;
    case pmSizeFile: sizeFile_ = text; break;
    // Unknown types change nothing and cause no redraw.
    default: return;
  }
  Redraw();
}

void _CDlgProgress::OnActionFailed() {
  view_.failed = true;
  Redraw();
}

void _CDlgProgress::OnShowCancelButton(int show) {
  // Only the value 1 shows the button; any other value hides it.
  view_.cancelVisible = show == 1;
  Redraw();
}

void _CDlgProgress::OnShowWindow(int command) {
  view_.visible = !(command == kShowHide || command == kShowMinimized || command == kShowMinimize ||
                    command == kShowMinNoActive);
  Redraw();
}

void _CDlgProgress::OnCalcPercentDone_OnFileSize(int64_t expectedSize, int bound) {
  expectedSize_ = expectedSize;
  sizeBasePos_ = view_.barPos;
  rangeEnd_ = progress::BarRangeEnd(view_.barPos / 10, bound);
  // Measuring starts only with a file name and a positive expected size. Growth is then counted
  // from the bar position at this moment.
  sizeMeasure_ = !sizeFile_.empty() && expectedSize > 0;
}

void _CDlgProgress::OnCancel() {
  view_.canceling = true;
  DoReply(kMsgCanceled);
  Redraw();
}

void _CDlgProgress::OnExitNow() {
  // The exit reply comes first: the worker treats it as a cancel as well. The dialog then closes.
  DoReply(kMsgExit);
  OnClose();
}

void _CDlgProgress::OnClose() {
  closed_ = true;
  // Both timers are killed, so no tick or key check runs after the close.
  loop_.KillTimer(kTickTimer);
  loop_.KillTimer(kKeyTimer);
  renderer_.Clear();
  CloseWindow();
}

void _CDlgProgress::OnTimer(int id) {
  if (id == kTickTimer) Tick();
  if (id == kKeyTimer) CheckInterruptKey();
}

void _CDlgProgress::Tick() {
  if (sizeMeasure_) {
    std::error_code ec;
    // The error_code form does not throw, so a file that is missing or not yet made just skips
    // this tick.
    auto size = std::filesystem::file_size(sizeFile_, ec);
    if (!ec) {
      int pos = progress::FileSizeBarPos(sizeBasePos_, rangeEnd_, static_cast<int64_t>(size), expectedSize_);
      // The bar only moves forward, unless backwards moves are allowed.
      if (pos > view_.barPos || init_.allowBackwards) view_.barPos = pos;
      if (view_.barPos > 0) view_.barVisible = true;
    }
  } else if (view_.barPos < rangeEnd_) {
    // Without size measuring, the bar creeps by the start increment towards rangeEnd_ on each
    // tick.
    view_.barPos = progress::TickedBarPos(view_.barPos, rangeEnd_, increment_);
  }

  if (!ShowsEstimate()) {
    estimate_.clear();
  } else if (view_.completed) {
    // A completed operation always shows "0 Seconds" while estimates are on.
    estimate_ = "0 Seconds";
  } else if (started_) {
    int64_t elapsed = progress::ElapsedSeconds(startTime_, progress::Clock::now());
    estimate_ = progress::TimeEstimateText(elapsed, view_.barPos, init_.estimateThreshold);
  }
  RefreshSecondLine();
  Redraw();
}

// The first Ctrl-C is the Cancel button; the second asks the program to
// leave, as the exit message does.
void _CDlgProgress::CheckInterruptKey() {
  // All presses since the last check are handled in order. The loop stops as soon as one of them
  // closed the dialog.
  for (unsigned fresh = interrupt_.TakePresses(); fresh > 0 && !closed_; --fresh) {
    ++interruptPresses_;
    if (interruptPresses_ == 1) {
      OnCancel();
    } else {
      OnExitNow();
    }
  }
}

// Estimates need a threshold, and a range that is a percentage of the work.
bool _CDlgProgress::ShowsEstimate() const {
  return init_.estimateThreshold != -1 && rangeEnd_ < progress::kEstimateRangeLimit;
}

void _CDlgProgress::RefreshSecondLine() {
  // The estimate is only appended once the bar is visible.
  view_.secondLine = progress::ComposeSecondLine(secondText_, view_.barVisible ? estimate_ : std::string());
}

void _CDlgProgress::DoReply(uint32_t id) {
  // Before the init data arrives there is no reply loop, and replies such as an early cancel are
  // dropped.
  if (reply_) reply_->Post(id);
}

void _CDlgProgress::Redraw() {
  // After the close nothing is drawn, neither on the terminal nor in the window.
  if (closed_) return;
  renderer_.Draw(view_);
  if (window_) window_->Draw(view_);
}
