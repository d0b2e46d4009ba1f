// Markup documents to text through libxml2's HTML and XML parsers.
#include "readers/MarkupText.h"

#include <strings.h>

#include <memory>

#include "readers/InputFile.h"
#include "readers/ReaderLibraries.h"
#include "readers/ReadLimits.h"
#include "readers/TextSniff.h"

namespace fulltext {
namespace {

bool ExtIn(std::string_view ext, std::initializer_list<const char*> list) {
  const std::string e(ext);
  for (const char* x : list)
    if (strcasecmp(e.c_str(), x) == 0) return true;
  return false;
}

bool NameIs(const xmlNode* node, const char* name) {
  return node->name && strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Elements whose content is never shown as text.
bool IsHidden(const xmlNode* node) { return NameIs(node, "script") || NameIs(node, "style"); }

// HTML elements that start a line of their own.
bool IsHtmlBlock(const xmlNode* node) {
  static const char* const kBlocks[] = {
      "address", "article", "aside",  "blockquote", "body",   "br",      "caption", "dd",     "details",
      "dialog",  "div",     "dl",     "dt",         "fieldset", "figcaption", "figure", "footer", "form",
      "h1",      "h2",      "h3",     "h4",         "h5",     "h6",      "header",  "hr",     "li",
      "main",    "nav",     "ol",     "option",     "p",      "pre",     "section", "summary", "table",
      "td",      "th",      "title",  "tr",         "ul",     "tbody",   "thead",   "tfoot",  "html",
  };
  for (const char* b : kBlocks)
    if (NameIs(node, b)) return true;
  return false;
}

// HTML shows a run of blanks as one space: so it is stored, and a phrase
// split over two source lines is still one phrase.
void AppendCollapsed(const char* p, std::string& text) {
  bool blank = !text.empty() && (text.back() == ' ' || text.back() == '\n');
  for (; *p; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      if (!blank) text += ' ';
      blank = true;
    } else {
      text += c;
      blank = false;
    }
  }
}

struct DocFree {
  void operator()(xmlDoc* d) const { Xml().xmlFreeDoc(d); }
};

// Walks the tree without recursion (a document may nest deeply) and
// appends its text.
void AppendTree(const xmlNode* root, MarkupKind kind, std::string& text) {
  const xmlNode* node = root;
  while (node) {
    bool descend = false;
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (!node->content) break;
        if (kind == MarkupKind::kHtml)
          AppendCollapsed(reinterpret_cast<const char*>(node->content), text);
        else
          text += reinterpret_cast<const char*>(node->content);
        break;
      case XML_ELEMENT_NODE:
        descend = !IsHidden(node) && node->children;
        break;
      default:  // comments, processing instructions, DTDs, entity references
        break;
    }
    if (descend) {
      node = node->children;
      continue;
    }
    // Leave the node, and every parent whose last child it was.
    for (;;) {
      if (node->type == XML_ELEMENT_NODE) {
        if (kind == MarkupKind::kHtml ? IsHtmlBlock(node)
                                      : (node->next && node->next->type == XML_ELEMENT_NODE) || !node->next)
          text += "\r\n";
      }
      if (node == root) return;
      if (node->next) {
        node = node->next;
        break;
      }
      node = node->parent;
      if (!node || node == root->parent) return;
    }
  }
}

}  // namespace

bool IsHtmlExtension(std::string_view ext) {
  return ExtIn(ext, {".htm", ".html", ".xhtml", ".xht", ".shtml", ".shtm", ".hta"});
}

bool IsXmlExtension(std::string_view ext) {
  return ExtIn(ext, {".xml", ".xsl", ".xslt", ".xsd", ".rss", ".atom", ".opf", ".ncx", ".dbk", ".docbook",
                     ".xliff", ".xlf", ".fo", ".plist", ".glade", ".ui", ".metainfo", ".kml", ".gpx"});
}

bool SniffMarkup(std::string_view head, MarkupKind* kind) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  while (!head.empty() && (head[0] == ' ' || head[0] == '\t' || head[0] == '\r' || head[0] == '\n'))
    head.remove_prefix(1);
  if (head.empty() || head[0] != '<') return false;
  std::string start(head.substr(0, 512));
  for (char& c : start) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  const bool html = start.rfind("<!doctype html", 0) == 0 || start.rfind("<html", 0) == 0 ||
                    start.find("<html") != std::string::npos;
  *kind = html ? MarkupKind::kHtml : MarkupKind::kXml;
  return true;
}

util::Status MarkupToText(std::string_view data, MarkupKind kind, std::string& text) {
  if (data.empty()) return util::Status::OK();
  util::StatusOr<const XmlApi*> loaded = LoadXml();
  if (!loaded.ok()) return loaded.status();
  const XmlApi& xml = **loaded;
  // The parser's tables are set up once, before any thread parses.
  static const bool initialised = (xml.xmlInitParser(), true);
  (void)initialised;
  std::unique_ptr<xmlDoc, DocFree> doc;
  const int size = static_cast<int>(data.size());
  if (kind == MarkupKind::kHtml) {
    // Without a declared character set the parser takes Latin-1; a page that
    // is valid UTF-8 is read as UTF-8 instead.
    const char* encoding = IsValidUtf8(data) ? "UTF-8" : nullptr;
    doc.reset(xml.htmlReadMemory(data.data(), size, nullptr, encoding,
                             HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
  } else {
    // No external entities or DTDs are loaded, and nothing from the network.
    doc.reset(xml.xmlReadMemory(data.data(), size, nullptr, nullptr,
                            XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET |
                                XML_PARSE_NOCDATA));
  }
  if (!doc)
    return util::Status::Corruption(kind == MarkupKind::kHtml ? "The HTML document could not be parsed"
                                                              : "The XML document could not be parsed");
  for (const xmlNode* top = doc->children; top; top = top->next)
    if (top->type == XML_ELEMENT_NODE) AppendTree(top, kind, text);
  return util::Status::OK();
}

util::Status CMarkupMgr::OpenReadAll(const std::string& path, const std::string& ext, std::string& text) {
  text.clear();
  partial_ = false;
  std::string data;
  util::Status read = ReadFileBytes(path, kMaxMarkupFileBytes, data, partial_);
  if (!read.ok()) return read;
  MarkupKind kind = MarkupKind::kXml;
  if (IsHtmlExtension(ext)) {
    kind = MarkupKind::kHtml;
  } else if (!IsXmlExtension(ext) && !SniffMarkup(data, &kind)) {
    kind = MarkupKind::kXml;
  }
  return MarkupToText(data, kind, text);
}

}  // namespace fulltext
