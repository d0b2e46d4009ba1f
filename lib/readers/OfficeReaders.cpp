// Laying out what the office program read from Word, Excel and PowerPoint
// documents.
#include "readers/OfficeReaders.h"

#include "readers/InputFile.h"
#include "util/Format.h"

namespace {

using fulltext::COfficeProcess;
using fulltext::OfficeItem;

// Text kept from one document.
constexpr size_t kMaxText = size_t{64} << 20;

constexpr const char* kNoWord = "Cannot invoke Word. (Please verify you have Word 2000 or newer installed)";
constexpr const char* kNoExcel = "Cannot invoke Excel. (Please verify you have Excel 2000 or newer installed)";
constexpr const char* kNoPowerPoint =
    "Cannot invoke PowerPoint. (Please verify you have PowerPoint 2000 or newer installed)";

// The office ends paragraphs with a line feed; the program's texts with CR LF.
void AppendLines(const std::string& in, std::string& out) {
  // For example, "a\nb\r\nc" becomes "a\r\nb\r\nc". NUL bytes are dropped, and `prev` starts fresh
  // with each call.
  char prev = 0;
  for (char c : in) {
    if (c == '\0') continue;
    if (c == '\n' && prev != '\r') out += '\r';
    out += c;
    prev = c;
  }
}

}  // namespace

// Starting the office both tests for it and leaves it running for the reads that follow.
bool COfficeReaderBase::IsInstalled() { return office_->Start().ok(); }

util::Status COfficeReaderBase::DoRead(const char* kind, const std::string& path, std::vector<OfficeItem>& items,
                                       const char* cannotInvoke) {
  partial_ = false;
  // A file that is missing or unreadable fails as such, without the office.
  {
    // The file is opened in its own scope, so it is closed again before the office opens it.
    fulltext::InputFile file;
    util::Status opened = file.Open(path);
    if (!opened.ok()) return opened;
  }
  util::Status read = office_->Read(kind, path, items);
  // Only a missing office gets the reader's "Cannot invoke ..." prefix. Time-outs and read errors
  // pass through unchanged.
  if (read.Is(util::Status::Code::kNotSupported))
    return util::Status::NotSupported(std::string(cannotInvoke) + " " + read.message());
  return read;
}

// Cuts the text to 64 MiB and marks the read as partial.
void COfficeReaderBase::Cap(std::string& text) {
  if (text.size() > kMaxText) {
    text.resize(kMaxText);
    partial_ = true;
  }
}

util::Status CWordMgr::OpenReadAll(const std::string& path, std::string& text, const std::string& ext) {
  (void)ext;  // every extension routed here is read the same way
  text.clear();
  std::vector<OfficeItem> items;
  util::Status read = DoRead("word", path, items, kNoWord);
  if (!read.ok()) return read;
  for (const OfficeItem& item : items)
    if (item.tag == 'X') AppendLines(item.text, text);
  Cap(text);
  return util::Status::OK();
}

util::Status CExcelMgr::OpenReadAll(const std::string& path, std::string& text) {
  text.clear();
  std::vector<OfficeItem> items;
  util::Status read = DoRead("excel", path, items, kNoExcel);
  if (!read.ok()) return read;
  // Cells "a" and "1" followed by an R record give "a,1,\r\n". A row with no values adds nothing,
  // because R only ends a row that had a C record.
  bool rowHasValues = false;
  for (const OfficeItem& item : items) {
    switch (item.tag) {
      case 'S':
        text += StrFormat("*************************** Sheet [%s] ***************************\r\n", item.text.c_str());
        rowHasValues = false;
        break;
      case 'C':
        text += item.text;
        text += ',';
        rowHasValues = true;
        break;
      case 'R':
        if (rowHasValues) text += "\r\n";
        rowHasValues = false;
        break;
      default:
        break;
    }
    // Stops laying out once past the cap, and Cap then trims the overshoot.
    if (text.size() > kMaxText) break;
  }
  Cap(text);
  return util::Status::OK();
}

util::Status CPptMgr::OpenReadAll(const std::string& path, std::string& text, bool display) {
  (void)display;  // the text is the same for the viewer and the indexer
  text.clear();
  std::vector<OfficeItem> items;
  util::Status read = DoRead("powerpoint", path, items, kNoPowerPoint);
  if (!read.ok()) {
    const std::string& reason = read.message();
    // Office failures get the "CPptMgr caught e: " prefix with their code kept. Empty messages and
    // missing-office messages are returned as they are.
    if (!reason.empty() && reason.rfind("Cannot invoke", 0) != 0)
      return util::Status(read.code(), "CPptMgr caught e: " + reason);
    return read;
  }
  int slide = 0;
  for (const OfficeItem& item : items) {
    if (item.tag == 'P') {
      // Slides are numbered from 1 by counting P records, and each header starts on a new line.
      text += StrFormat("\r\n*************************** Slide [%d] ***************************\r\n", ++slide);
    } else if (item.tag == 'X') {
      AppendLines(item.text, text);
      text += ' ';
    }
    if (text.size() > kMaxText) break;
  }
  Cap(text);
  return util::Status::OK();
}
