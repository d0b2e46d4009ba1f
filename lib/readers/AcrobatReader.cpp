// Reading PDF pages with Poppler, through its module loaded at the first
// PDF (PdfLibrary.h).
#include "readers/AcrobatReader.h"

#include <chrono>
#include <memory>
#include <vector>

#include "readers/InputFile.h"
#include "readers/PdfLibrary.h"
#include "readers/ReadLimits.h"
#include "util/Format.h"

namespace {

constexpr const char* kOpenError = "There was an error opening this document.";
constexpr const char* kNoPages = "No pages within this document(4.0.14)";
// Text kept from one file.
constexpr size_t kMaxText = 64 * fulltext::kMiB;

void KeepPageText(void* ctx, const char* utf8, size_t size) {
  static_cast<std::vector<char>*>(ctx)->assign(utf8, utf8 + size);
}

// Closes the module's document when the read ends.
struct DocCloser {
  const fulltext::PdfApi* pdf;
  void operator()(void* doc) const { pdf->close(doc); }
};

// Appends a page's text with every lone line feed made a CR LF pair and
// NUL bytes dropped.
void AppendPageText(const std::vector<char>& utf8, std::string& text) {
  char prev = 0;
  for (char c : utf8) {
    if (c == '\0') continue;
    if (c == '\n' && prev != '\r') text += '\r';
    if (c == '\f') {
      text += "\r\n";
    } else {
      text += c;
    }
    prev = c;
  }
}

bool HasWordCharacter(const std::vector<char>& utf8) {
  for (char c : utf8)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\0') return true;
  return false;
}

}  // namespace

CAcroMgr::CAcroMgr() : timeoutMs_(fulltext::kFilterTimeoutMs) {}

util::Status CAcroMgr::OpenReadAll(const std::string& path, std::string& text, const std::string& appName) {
  (void)appName;  // Poppler is always there: no "Acrobat missing" message to name the program in
  text.clear();
  partial_ = false;
  const auto start = std::chrono::steady_clock::now();

  // Only regular files, and none larger than a PDF may be read into memory.
  {
    fulltext::InputFile file;
    util::Status opened = file.Open(path);
    if (!opened.ok()) return util::Status(opened.code(), std::string(kOpenError) + " " + opened.message());
    if (static_cast<uint64_t>(file.Size()) > fulltext::kMaxPdfFileBytes)
      return util::Status::NotSupported(
          StrFormat("%s (larger than %d MB)", kOpenError, static_cast<int>(fulltext::kMaxPdfFileBytes >> 20)));
  }

  const util::StatusOr<const fulltext::PdfApi*> loaded = fulltext::LoadPdfLibrary();
  if (!loaded.ok())
    return util::Status(loaded.status().code(), std::string(kOpenError) + " (" + loaded.status().message() + ")");
  const fulltext::PdfApi* pdf = *loaded;
  int status = fulltext::kPdfCannotOpen;
  std::unique_ptr<void, DocCloser> doc(pdf->open(path.c_str(), &status), DocCloser{pdf});
  if (!doc)
    return status == fulltext::kPdfLocked
               ? util::Status::NotSupported(std::string(kOpenError) + " (it is encrypted with a password)")
               : util::Status::Corruption(std::string(kOpenError) + " (damaged, or not a PDF file)");
  const int pages = pdf->pageCount(doc.get());
  if (pages <= 0) return util::Status::Corruption(kNoPages);

  text.reserve(static_cast<size_t>(pages) * 4100);
  bool anyText = false;
  for (int i = 0; i < pages; i++) {
    if (i > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs_)) {
      partial_ = true;
      break;
    }
    text += StrFormat("*************************** Page [%d] ***************************\r\n", i + 1);
    std::vector<char> utf8;
    if (pdf->pageText(doc.get(), i, KeepPageText, &utf8)) {
      if (HasWordCharacter(utf8)) anyText = true;
      AppendPageText(utf8, text);
    }
    text += "\r\n\r\n";
    if (text.size() > kMaxText) {
      text.resize(kMaxText);
      partial_ = true;
      break;
    }
  }
  // Pages of pictures only: the file holds no text, not a row of headers.
  if (!anyText) text.clear();
  return util::Status::OK();
}
