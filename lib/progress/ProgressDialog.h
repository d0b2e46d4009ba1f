// The dialog of a progress window (_CDlgProgress). It lives on the window
// thread, owns what is shown, and answers the messages of the worker side;
// its replies (canceled, initialised, exit) go to the worker's reply loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/InterruptKey.h"
#include "platform/Messages.h"
#include "progress/ProgressMath.h"
#include "progress/ProgressMessages.h"
#include "progress/ProgressRenderer.h"
#include "progress/ProgressShower.h"
#include "progress/ProgressView.h"

// Called on the window thread after each message the dialog has handled,
// with what the window shows then.
using ProgressDialogHook = std::function<void(const platform::Message&, const ProgressView&)>;

class _CDlgProgress {
 public:
  // Timers of the dialog's loop.
  static constexpr int kTickTimer = 1;
  static constexpr int kKeyTimer = 2;
  static constexpr std::chrono::milliseconds kKeyInterval{100};

  _CDlgProgress(platform::MessageLoop& loop, ProgressOutput output, ProgressDialogHook hook);
  ~_CDlgProgress();
  _CDlgProgress(const _CDlgProgress&) = delete;
  _CDlgProgress& operator=(const _CDlgProgress&) = delete;

  // Starts watching the keyboard; called once the loop runs.
  void OnInitDialog();
  void OnMessage(const platform::Message& msg);
  // True once the dialog has closed; its loop should end.
  bool Closed() const { return closed_; }

 private:
  void DoDispatch(const platform::Message& msg);
  void OnMoveProgress(int percent, int bound);
  void OnStopProgress();
  void OnInformProgress(const ProgressTextRecord* text, int type);
  void OnActionFailed();
  void OnStartProgress(int intervalMs, int increment);
  void OnSendInitData(platform::MessageLoop* reply, const ProgressInitData* data);
  void OnShowCancelButton(int show);
  void OnShowWindow(int command);
  void OnCalcPercentDone_OnFileSize(int64_t expectedSize, int bound);
  void OnCancel();
  void OnExitNow();
  void OnClose();
  void OnTimer(int id);

  void Tick();
  void CheckInterruptKey();
  bool ShowsEstimate() const;
  void RefreshSecondLine();
  void DoReply(uint32_t id);
  void Redraw();
  void CloseWindow();

  // The window form's way back: its Cancel posts to this dialog's loop for
  // as long as the dialog lives.
  struct CancelGate;

  platform::MessageLoop& loop_;
  platform::MessageLoop* reply_ = nullptr;
  uint32_t exitNowMessage_ = 0;
  ProgressInitData init_;
  ProgressView view_;
  // The installed window form, when the output was left to choose; it then
  // draws instead of the terminal line.
  ProgressWindowFactory windowFactory_;
  ProgressRenderer renderer_;
  std::shared_ptr<CancelGate> cancelGate_;
  std::unique_ptr<IProgressWindow> window_;
  platform::InterruptWatch interrupt_;
  unsigned interruptPresses_ = 0;
  ProgressDialogHook hook_;

  bool started_ = false;
  progress::TimePoint startTime_{};
  int increment_ = 0;
  int rangeEnd_ = progress::kBarMax;
  std::string secondText_;  // kept second line, without the estimate
  std::string estimate_;

  std::string sizeFile_;
  int64_t expectedSize_ = 0;
  int sizeBasePos_ = 0;
  bool sizeMeasure_ = false;

  bool closed_ = false;
};
