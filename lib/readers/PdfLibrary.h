// The PDF page reader of Poppler, kept in a library module of its own
// (Lookwise56-pdf.so, beside liblookbase.so) and loaded at the first PDF
// read: Poppler and the thirty libraries under it (fonts, images, NSS)
// cost a few milliseconds of every start, which a search never needs.
// The module speaks plain C, so no C++ type crosses the boundary.
#pragma once

#include <cstddef>
#include <string>

#include "util/Status.h"

extern "C" {
// Where a page's text goes (UTF-8, `size` bytes, not NUL-terminated).
typedef void (*LookwisePdfSink)(void* ctx, const char* utf8, size_t size);
}

namespace fulltext {

enum PdfOpenStatus { kPdfOpened = 0, kPdfCannotOpen = 1, kPdfLocked = 2 };

// The module's functions.
struct PdfApi {
  // A document, or null with `status` saying why.
  void* (*open)(const char* path, int* status);
  int (*pageCount)(void* doc);
  // Sends page `index`'s text to `sink`; 0 when the page cannot be made.
  int (*pageText)(void* doc, int index, LookwisePdfSink sink, void* ctx);
  void (*close)(void* doc);
};

// The module's file name.
constexpr const char* kPdfLibraryFile = "Lookwise56-pdf.so";

// Loads the module once per process (from the folder of the code that
// calls this, else the build's library folder), or says why it cannot be
// loaded. Later calls give the first call's outcome.
util::StatusOr<const PdfApi*> LoadPdfLibrary();

}  // namespace fulltext
