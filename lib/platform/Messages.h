// Window messages without windows. A Message is a numbered message with two
// parameters; registered messages get their number from their name, the same
// in every process. A MessageLoop is the queue and pump of one thread: other
// threads post into it, timers fire in it, and with a bus endpoint attached
// it receives the messages other processes broadcast.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Message {
  uint32_t id = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
};

// Numbers of timer messages (WM_TIMER); wParam is the timer id.
constexpr uint32_t kTimerMessage = 0x0113;
// Posted by Quit(); ends Run().
constexpr uint32_t kQuitMessage = 0x0012;

// The number of a registered message: stable for a name across processes
// (0xC000 and above), like RegisterWindowMessage.
uint32_t RegisterWindowMessage(const std::string& name);
// The name a registered number was made from, or "" when unknown here.
std::string RegisteredMessageName(uint32_t id);

// Sends a registered message to every process of this user that listens on
// the bus (HWND_BROADCAST). Never waits for a handler. False when the runtime
// folder cannot be used; unreachable listeners are skipped (stale ones
// removed). `reached` (may be null) gets the ids of the other processes the
// message was delivered to, each once, so a sender can wait for them.
bool BroadcastMessage(const std::string& name, int64_t wParam = 0, int64_t lParam = 0,
                      std::vector<int>* reached = nullptr);

class MessageLoop {
 public:
  using Handler = std::function<void(const Message&)>;

  // `listenOnBus`: also receive broadcasts from other processes (the loop
  // "has a window"). Without it the loop only sees posts and timers.
  explicit MessageLoop(bool listenOnBus = false);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Thread-safe: may be called from any thread.
  void Post(const Message& msg);
  void Post(uint32_t id, int64_t wParam = 0, int64_t lParam = 0) { Post(Message{id, wParam, lParam}); }
  void Quit();

  // Timers fire on the loop's thread as kTimerMessage with wParam = id.
  // Setting an existing id restarts it with the new interval.
  void SetTimer(int id, std::chrono::milliseconds interval);
  void KillTimer(int id);

  // Takes one message (posted, broadcast or due timer), waiting at most
  // `timeout`; false when none came or Quit was seen. Posted and broadcast
  // messages come in order, before timer ticks. Once Quit is taken the loop
  // stays ended: later calls return false at once.
  bool GetMessage(Message* msg, std::chrono::milliseconds timeout);
  // Dispatches messages to `handler` until Quit.
  void Run(const Handler& handler);
  // Dispatches at most one waiting message without blocking; true when one was handled.
  bool PumpOne(const Handler& handler);

  // Whether a bus endpoint is bound (false if listenOnBus failed).
  bool ListensOnBus() const;

  // Waits on an eventfd as well: when it is readable the loop reads it
  // (resetting it) and hands out `messageId` as a message. Call on the
  // loop's thread; -1 does nothing.
  void AddWakeFd(int fd, uint32_t messageId);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
