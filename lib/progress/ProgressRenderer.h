// The progress window on a terminal: one status line on stderr, redrawn in
// place with a carriage return and wiped when the window goes away. Silent
// when the output is not a terminal, unless told otherwise.
#pragma once

#include <string>

#include "progress/ProgressView.h"

struct ProgressOutput {
  enum class Mode { Auto, Always, Never };
  int fd = 2;
  Mode mode = Mode::Auto;  // Auto: draw only when `fd` is a terminal
};

namespace progress {

// The status line for `view`, fitted to `width` characters (0: no limit):
// title, main line, bar with its percentage, second line.
std::string ComposeStatusLine(const ProgressView& view, size_t width);

}  // namespace progress

class ProgressRenderer {
 public:
  explicit ProgressRenderer(ProgressOutput output);
  ~ProgressRenderer();  // wipes the line if one is shown
  ProgressRenderer(const ProgressRenderer&) = delete;
  ProgressRenderer& operator=(const ProgressRenderer&) = delete;

  bool Enabled() const { return enabled_; }
  // Redraws the line when it changed; a hidden view wipes it.
  void Draw(const ProgressView& view);
  // Wipes the line.
  void Clear();

 private:
  size_t DoWidth() const;
  void DoWrite(const std::string& bytes);

  ProgressOutput output_;
  bool enabled_ = false;
  bool isTerminal_ = false;
  bool shown_ = false;
  std::string lastLine_;
};
