// The progress window as the worker sees it (CDlgProgress). Long operations
// create one, report percentages and texts to it and ask it whether the
// user canceled; the window itself runs on a thread of its own
// (CDlgProgressThread) and the two sides talk only through messages, so a
// busy worker never stops the window from drawing or from taking a cancel.
//
// Usual order: PreInit (optional), Init5, then Display / PercentComplete /
// CanceledByUser while working, Stop at the end, ExitNow to learn whether
// the user asked the program to leave.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Messages.h"
#include "progress/DlgProgressThread.h"
#include "progress/ProgressDialog.h"
#include "progress/ProgressMath.h"
#include "progress/ProgressMessages.h"
#include "progress/ProgressRenderer.h"

class CDlgProgress {
 public:
  using ClockFn = std::function<progress::TimePoint()>;

  CDlgProgress();
  // Closes the window if it is open and waits for its thread.
  ~CDlgProgress();
  CDlgProgress(const CDlgProgress&) = delete;
  CDlgProgress& operator=(const CDlgProgress&) = delete;

  // Where and whether the window draws (default: stderr, when a terminal).
  // Takes effect at the next Init5.
  void SetOutput(const ProgressOutput& output) { output_ = output; }
  // The clock of the display and pumping throttles (default: steady clock).
  void SetClock(ClockFn clock) { clock_ = std::move(clock); }
  // Watches every message the dialog handles. Takes effect at the next Init5.
  void SetDialogHook(ProgressDialogHook hook) { hook_ = std::move(hook); }

  // The five colours of the window's parts.
  void PreInit(uint32_t color1, uint32_t color2, uint32_t color3, uint32_t color4, uint32_t color5);
  // Creates the window: timer interval in ms, Cancel shown, estimate
  // threshold in percent (-1: no estimate), a further switch, main line
  // holds paths, bar may move backwards, one more switch. False when a
  // window is already open or the window could not be started.
  bool Init5(int timerMs, bool showCancel, int estimateThreshold, bool extraSwitch, bool ellipsisPaths,
             bool allowBackwards, bool lastSwitch);
  // The same with named options.
  bool Init(const ProgressOptions& options);
  bool IsCreated() const { return initComplete_; }

  // Shows `text` as display `type` (pmDisplayType), dropped when a text of
  // that kind went out less than 212 ms ago and throttling is on. Pumps the
  // reply queue; false once the user canceled.
  bool Display(int type, const std::string& text);
  bool Display(const std::string& text) { return Display(pmMainLine, text); }
  // The main line `text` and the bar at done / total.
  bool Display(int64_t done, int64_t total, const std::string& text);
  // As Display, never dropped.
  bool DisplayNoLatency(int type, const std::string& text);
  bool DisplayNoLatency(const std::string& text) { return DisplayNoLatency(pmMainLine, text); }
  // Switches the 212 ms throttle of Display on (the default) or off.
  void DisplayByLatency(bool byLatency) { byLatency_ = byLatency; }

  // Moves the bar to `percent` (`bound`: upper end of the range, -1 none);
  // the first call starts the window's timer. Repeated values are not sent
  // again. False once the user canceled.
  bool PercentComplete(int percent, int bound = -1, bool pumpMessages = true);
  // Pumps the reply queue first.
  bool CanceledByUser();
  // The flag alone, for tight loops.
  bool CanceledByUser_FAST() const { return canceled_; }

  // Measures progress by the growth of `fileName` towards `expectedSize` bytes.
  void CalcPercentDone_OnFileSize(int64_t expectedSize, const std::string& fileName, int bound);

  void ShowCancelButton(int show);
  void ShowWindow(int command);
  void SetProgInc(int increment) { progInc_ = increment; }

  // Ends the operation: `stopType` esFailed shows "Failed: ", esSucceeded
  // "Success!", `text` (if any) goes to the second line; `close` closes the
  // window instead.
  void Stop(int stopType, const std::string& text, bool close);
  // Whether the window asked the program to exit (exit message or a second
  // Ctrl-C). Takes the replies still waiting first.
  bool ExitNow();

 private:
  bool _Create();
  void ResetForNewWindow();
  void StartIfNeeded();
  bool DoDisplay(int type, const std::string& text, bool noLatency);
  void DoPost(uint32_t id, int64_t wParam = 0, int64_t lParam = 0);
  void PumpMessages();
  void OnReply(const platform::Message& msg);
  void OnCanceled() { canceled_ = true; }
  void OnCompletedInit() { initComplete_ = true; }
  void OnExit();

  ProgressOutput output_;
  ClockFn clock_;
  ProgressDialogHook hook_;

  ProgressInitData init_;
  int progInc_ = 0;

  std::unique_ptr<platform::MessageLoop> reply_;  // the reply "window"
  std::unique_ptr<CDlgProgressThread> thread_;

  progress::TextStamps textStamps_;
  std::optional<progress::TimePoint> lastPump_;
  std::optional<int> lastPercent_;
  bool byLatency_ = true;

  bool initComplete_ = false;
  bool started_ = false;
  bool canceled_ = false;
  bool stopped_ = false;
  bool exitNow_ = false;
};
