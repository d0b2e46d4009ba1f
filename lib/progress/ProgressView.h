// What a progress window shows at one moment. The dialog keeps one and
// hands it to the renderer after every change.
#pragma once

#include <string>

struct ProgressView {
  std::string title;
  std::string mainLine;
  bool mainIsPath = false;  // shorten in the middle, not at the end
  std::string secondLine;   // as shown, with the time estimate if any
  int barPos = 0;           // tenths of a percent
  bool barVisible = false;  // after the first move away from zero
  bool completed = false;
  bool failed = false;
  bool cancelVisible = false;
  bool canceling = false;
  bool visible = true;
};
