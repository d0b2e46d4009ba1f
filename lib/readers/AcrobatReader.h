// Text of a PDF file page by page through Poppler (reader kind :acrobat).
// Poppler decodes what the program's own stream reader cannot: fonts with
// ToUnicode maps, ligatures, CID fonts, object streams. Each page's text,
// in reading order, follows a page header:
//
//   *************************** Page [1] ***************************\r\n
//   <the page's text>\r\n\r\n
//
// A file Poppler cannot open (damaged, not a PDF) or that needs a password
// is a failed read; a file whose pages hold no text at all (scanned images)
// reads as success with no text, so the indexer marks it ":nodata".
#pragma once

#include <string>

#include "util/Status.h"

class CAcroMgr {
 public:
  CAcroMgr();

  // Poppler ships with the program (its module is loaded at the first read).
  bool IsInstalled() const { return true; }

  // Reads the file at `path` into `text`; fails with the reason when it
  // cannot be opened. `appName` names the program in messages.
  util::Status OpenReadAll(const std::string& path, std::string& text, const std::string& appName);

  // Whether the last read stopped at a cap (text size, file size or time);
  // the text is then what was read up to there.
  bool WasPartial() const { return partial_; }

  // Time one file may take; checked between pages.
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }

 private:
  int timeoutMs_;
  bool partial_ = false;
};
