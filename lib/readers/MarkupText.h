// HTML, XHTML and XML documents reduced to their text with libxml2's
// parsers: the text of the document only (no tags, attributes, scripts,
// style sheets, comments or processing instructions), character and entity
// references decoded to UTF-8, and a line end after each block element, so
// that the words of a page are the words its reader sees. These are the
// built-in filters of the :ifilter kind for the markup types.
#pragma once

#include <string>
#include <string_view>

#include "util/Status.h"

namespace fulltext {

enum class MarkupKind { kHtml, kXml };

// True for the extensions (with their period, any case) read as HTML
// (.htm, .html, .xhtml, ...) or as XML (.xml, .xsl, .rss, ...).
bool IsHtmlExtension(std::string_view ext);
bool IsXmlExtension(std::string_view ext);
inline bool IsMarkupExtension(std::string_view ext) { return IsHtmlExtension(ext) || IsXmlExtension(ext); }

// The markup of a document by its first bytes: an HTML doctype or <html>
// gives kHtml, an XML declaration or any other leading tag kXml. False when
// the text does not start (after a byte-order mark and blanks) with "<".
bool SniffMarkup(std::string_view head, MarkupKind* kind);

// Appends the text of `data` to `text`. Fails only when the parser gives up
// on the document entirely; broken markup is read as well as it can be.
util::Status MarkupToText(std::string_view data, MarkupKind kind, std::string& text);

// Reads a file of a markup type: the kind follows the extension, else the
// content. At most kMaxMarkupFileBytes are read (WasPartial then).
class CMarkupMgr {
 public:
  bool IsInstalled() const { return true; }
  util::Status OpenReadAll(const std::string& path, const std::string& ext, std::string& text);
  bool WasPartial() const { return partial_; }

 private:
  bool partial_ = false;
};

}  // namespace fulltext
