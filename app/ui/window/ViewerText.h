// What the file viewer shows: the text of a file as the readers of the
// indexer extract it (PDF, office and archive readers, the filter table,
// plain text), and the words and phrases of a search text that it marks.
#pragma once

#include <string>
#include <vector>

class CLogMgr;

struct ViewerText {
  std::string text;    // UTF-8 for the document readers; the file's bytes for plain text
  bool plainBytes = false;  // `text` is the file's own bytes (decode by its mark)
  bool partial = false;     // cut at a reader's cap or the viewer's limit
  std::string error;        // why nothing could be read
};

// The most of a plain file the viewer reads.
constexpr size_t kViewerMaxBytes = 8u << 20;

// Extracts the text of `path` with the reader of kind `kind` (FtsAppID of
// its extension; 0 or a binary kind reads it as plain text).
ViewerText ExtractViewerText(const std::string& path, const std::string& ext, int kind, CLogMgr* log);

// The name of a reader kind, for the facts page ("Plain text", "PDF", ...).
std::string ReaderName(int kind);

// One thing to mark in the text.
struct HighlightTerm {
  std::string text;     // lower case; a phrase keeps its single blanks
  bool phrase = false;  // several words in this order
  bool prefix = false;  // "budg*": any word starting so
  bool operator==(const HighlightTerm&) const = default;
};

// The words and phrases of a search text: quoted phrases, words without
// their weight ("word^3") or "*", file-type terms (":pdf") and excluded
// words ("-word") left out, each term once.
std::vector<HighlightTerm> HighlightTermsOf(const std::string& searchText);
