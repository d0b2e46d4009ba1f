// Ctrl-C as the Cancel button of a progress window. While at least one
// watch exists, SIGINT only counts presses; the previous handler comes back
// when the last watch ends, so Ctrl-C outside a long operation behaves as
// before.
#pragma once

namespace platform {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Whether the handler could be installed.
  bool Active() const { return active_; }
  // Presses since the previous call (or since this watch began).
  unsigned TakePresses();

 private:
  bool active_ = false;
  unsigned seen_ = 0;
};

}  // namespace platform
