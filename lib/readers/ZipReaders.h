// Zip-packaged documents read through libzip: the text of a word processing
// document (document.xml), of an open document (content.xml), of a pages
// document (its QuickLook preview PDF), and the list of the items inside any
// zip archive; e-books (.epub) are read as open documents through their
// XHTML chapters. Items are inflated into memory up to the caps of ReadLimits.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/Status.h"

class CPdfMgr;

class CDocxMgr {
 public:
  CDocxMgr();
  ~CDocxMgr();
  CDocxMgr(const CDocxMgr&) = delete;
  CDocxMgr& operator=(const CDocxMgr&) = delete;

  bool IsInstalled() const { return true; }

  // Reads the archive at `path` as reader kind `kind` (FTI_DOCX, FTI_ARCHIVE,
  // FTI_OO or FTI_PAGES). `display`: an archive listing gets columns with
  // the items' times. Fails with the library's message when the archive is
  // damaged or cannot be opened. An empty archive reads as success with no
  // text.
  util::Status OpenReadAll(const std::string& path, std::string& text, int kind, bool display);

  // Whether the last read stopped at an inflation cap.
  bool WasPartial() const { return partial_; }

  // Reduces the XML of a document part to its text (kind FTI_DOCX or FTI_OO
  // decides which closing tags end a paragraph) and appends it to `text`.
  static void ParseXml(std::string_view xml, int kind, std::string& text);

 private:
  std::unique_ptr<CPdfMgr> pdf_;  // reads the preview of pages documents
  bool partial_ = false;
};
