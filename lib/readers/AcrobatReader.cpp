// Reading PDF pages with Poppler's C++ interface.
#include "readers/AcrobatReader.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "readers/InputFile.h"
#include "readers/ReadLimits.h"
#include "util/Format.h"

namespace {

constexpr const char* kOpenError = "There was an error opening this document.";
constexpr const char* kNoPages = "No pages within this document(4.0.14)";
// Text kept from one file.
constexpr size_t kMaxText = 64 * fulltext::kMiB;

// Poppler writes its complaints about broken files to standard error; a
// reader reports through its error text instead.
void QuietPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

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

CAcroMgr::CAcroMgr() : timeoutMs_(fulltext::kFilterTimeoutMs) { QuietPoppler(); }

bool CAcroMgr::OpenReadAll(const std::string& path, std::string& text, std::string& error,
                           const std::string& appName) {
  (void)appName;  // Poppler is always there: no "Acrobat missing" message to name the program in
  text.clear();
  partial_ = false;
  const auto start = std::chrono::steady_clock::now();

  // Only regular files, and none larger than a PDF may be read into memory.
  {
    fulltext::InputFile file;
    std::string openError;
    if (!file.Open(path, openError)) {
      error = std::string(kOpenError) + " " + openError;
      return false;
    }
    if (static_cast<uint64_t>(file.Size()) > fulltext::kMaxPdfFileBytes) {
      error = StrFormat("%s (larger than %d MB)", kOpenError, static_cast<int>(fulltext::kMaxPdfFileBytes >> 20));
      return false;
    }
  }

  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) {
    error = std::string(kOpenError) + " (damaged, or not a PDF file)";
    return false;
  }
  if (doc->is_locked()) {
    error = std::string(kOpenError) + " (it is encrypted with a password)";
    return false;
  }
  const int pages = doc->pages();
  if (pages <= 0) {
    error = kNoPages;
    return false;
  }

  text.reserve(static_cast<size_t>(pages) * 4100);
  bool anyText = false;
  for (int i = 0; i < pages; i++) {
    if (i > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs_)) {
      partial_ = true;
      break;
    }
    text += StrFormat("*************************** Page [%d] ***************************\r\n", i + 1);
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (page) {
      poppler::byte_array utf8 =
          page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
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
  return true;
}
