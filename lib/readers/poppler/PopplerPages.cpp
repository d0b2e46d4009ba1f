// The Poppler side of the PDF reader: the library module Lookwise56-pdf.so
// (see fulltext/PdfLibrary.h). Only this file names Poppler.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <mutex>

#include "readers/PdfLibrary.h"

#define LW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Poppler writes its complaints about broken files to standard error; the
// reader reports through its error text instead.
void QuietPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

LW_EXPORT void* LookwisePdfOpen(const char* path, int* status) {
  QuietPoppler();
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) {
    *status = fulltext::kPdfCannotOpen;
    return nullptr;
  }
  if (doc->is_locked()) {
    *status = fulltext::kPdfLocked;
    return nullptr;
  }
  *status = fulltext::kPdfOpened;
  return doc.release();
}

LW_EXPORT int LookwisePdfPageCount(void* doc) { return static_cast<poppler::document*>(doc)->pages(); }

LW_EXPORT int LookwisePdfPageText(void* doc, int index, LookwisePdfSink sink, void* ctx) {
  std::unique_ptr<poppler::page> page(static_cast<poppler::document*>(doc)->create_page(index));
  if (!page) return 0;
  poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
  sink(ctx, utf8.data(), utf8.size());
  return 1;
}

LW_EXPORT void LookwisePdfClose(void* doc) { delete static_cast<poppler::document*>(doc); }
