// CCleanupText: makes extracted text displayable. Line ends of every kind
// become CR LF, tabs optionally become four spaces, and control characters
// either become line breaks or vanish.
#pragma once

#include <string>

class CLogMgr;

class CCleanupText {
 public:
  // Rewrites `text` in place and returns its new length. With `expand` a tab
  // becomes four spaces and the page-like controls (0x01-0x03, 0x0C, 0x17,
  // 0x1C-0x1F) become line breaks; without it they are dropped. The log is
  // not used.
  static int CleanUp(std::string& text, bool expand, CLogMgr* log = nullptr);
};
