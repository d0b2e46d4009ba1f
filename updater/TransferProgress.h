// The installer download's progress on stderr: bytes so far, the total, the
// rate and the time left, redrawn in place at most every 212 ms while
// stderr is a terminal (and silent otherwise). Ctrl-C cancels the download.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/InterruptKey.h"

// "1.50 MB of 3.00 MB, 250.00 KB/s, 0:06 left"; the total, rate and time
// left are left out while unknown.
std::string FormatTransferStatus(uint64_t done, uint64_t total, double bytesPerSecond);

class CTransferProgress {
 public:
  CTransferProgress(std::string name, bool toTerminal);
  // Draws the last state (the line ends there).
  ~CTransferProgress();
  // The transfer's callback: false when the user cancelled.
  bool Update(uint64_t done, uint64_t total);

 private:
  void DoDraw(std::chrono::steady_clock::time_point now);

  std::string name_;
  bool toTerminal_;
  bool drawn_ = false;
  uint64_t startBytes_ = 0;
  bool started_ = false;
  uint64_t done_ = 0, total_ = 0, drawnDone_ = 0;
  std::chrono::steady_clock::time_point start_, lastDraw_;
  platform::InterruptWatch interrupt_;
};
