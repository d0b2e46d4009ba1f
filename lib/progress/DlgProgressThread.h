// The window thread of a progress window (CDlgProgressThread): it makes the
// dialog's message loop, runs the dialog on it until the dialog closes, and
// offers the one synchronous send the worker needs for texts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Messages.h"
#include "progress/ProgressDialog.h"
#include "progress/ProgressRenderer.h"

class CDlgProgressThread {
 public:
  struct Setup {
    ProgressOutput output;
    ProgressDialogHook hook;
  };

  explicit CDlgProgressThread(Setup setup);
  // Closes a dialog that is still open and waits for the thread.
  ~CDlgProgressThread();
  CDlgProgressThread(const CDlgProgressThread&) = delete;
  CDlgProgressThread& operator=(const CDlgProgressThread&) = delete;

  bool Start();
  // The dialog's loop (its "window handle"), null until the dialog exists.
  // It stays valid as long as this object, even after the dialog closed.
  platform::MessageLoop* DialogLoop() const { return ready_.load(std::memory_order_acquire); }
  // True once the dialog has closed and its loop stopped.
  bool Ended() const;
  // Hands `msg` to the dialog and waits until it has handled it, so records
  // addressed by the message may live on the caller's stack. False when the
  // dialog is gone and the message was not handled.
  bool Send(const platform::Message& msg);

 private:
  struct SentMessage {
    platform::Message msg;
    bool done = false;
  };

  void DoRun();

  Setup setup_;
  std::thread thread_;
  std::unique_ptr<platform::MessageLoop> loop_;
  std::atomic<platform::MessageLoop*> ready_{nullptr};
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a send was handled, or the loop started or ended
  bool ended_ = false;
};
