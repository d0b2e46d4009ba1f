// The window thread of a progress window.
#include "progress/DlgProgressThread.h"

#include <system_error>

namespace {

// Internal carrier of a synchronous send: wParam is the SentMessage.
constexpr uint32_t kMsgSent = 0x8001;

}  // namespace

CDlgProgressThread::CDlgProgressThread(Setup setup) : setup_(std::move(setup)) {}

// A thread that never started has nothing to close or join.
CDlgProgressThread::~CDlgProgressThread() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until the dialog loop exists or the thread has ended. Posting kMsgClose any earlier
    // would find no loop, and join could then wait for a dialog nobody closes.
    changed_.wait(lock, [&] { return ready_.load() != nullptr || ended_; });
  }
  if (!Ended()) DialogLoop()->Post(kMsgClose);
  thread_.join();
}

bool CDlgProgressThread::Start() {
  // Start works once per object; a second call fails.
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread(&CDlgProgressThread::DoRun, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool CDlgProgressThread::Ended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

bool CDlgProgressThread::Send(const platform::Message& msg) {
  platform::MessageLoop* loop = DialogLoop();
  if (!loop || Ended()) return false;
  // The SentMessage lives on this stack. The loop thread sets done under mutex_ before notifying,
  // which is why the wait below returns only once the record is no longer used.
  SentMessage sent{msg, false};
  loop->Post(kMsgSent, reinterpret_cast<int64_t>(&sent));
  std::unique_lock<std::mutex> lock(mutex_);
  // If the dialog ends before handling the message, the wait ends too and false is returned.
  changed_.wait(lock, [&] { return sent.done || ended_; });
  return sent.done;
}

void CDlgProgressThread::DoRun() {
  loop_ = std::make_unique<platform::MessageLoop>(/*listenOnBus=*/true);
  {
    _CDlgProgress dialog(*loop_, setup_.output, setup_.hook);
    dialog.OnInitDialog();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // ready_ is published only after OnInitDialog, and under the mutex, so a waiter on changed_
      // cannot miss it.
      ready_.store(loop_.get(), std::memory_order_release);
    }
    changed_.notify_all();

    loop_->Run([&](const platform::Message& msg) {
      if (msg.id == kMsgSent) {
        auto* sent = reinterpret_cast<SentMessage*>(msg.wParam);
        dialog.OnMessage(sent->msg);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          sent->done = true;
        }
        changed_.notify_all();
      } else {
        dialog.OnMessage(msg);
      }
      // The loop stops after the first message that closed the dialog.
      if (dialog.Closed()) loop_->Quit();
    });
    // The dialog ends here: the line is wiped and Ctrl-C handed back.
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // ended_ is set only after the dialog object has been destroyed, so Ended() true means the
    // line is already wiped.
    ended_ = true;
  }
  changed_.notify_all();
}
