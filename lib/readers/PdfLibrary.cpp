// Loading the Poppler module at the first PDF read; see PdfLibrary.h.
#include "readers/PdfLibrary.h"

#include <memory>

#include "platform/SharedLibrary.h"

namespace fulltext {
namespace {

struct Loaded {
  std::unique_ptr<platform::SharedLibrary> library;
  PdfApi api{};
  std::string error;
};

template <typename F>
bool Find(const platform::SharedLibrary& lib, const char* name, F* out, std::string* error) {
  util::StatusOr<void*> found = lib.Find(name);
  if (!found.ok()) *error = found.status().message();
  *out = reinterpret_cast<F>(*found);
  return *out != nullptr;
}

Loaded Load() {
  Loaded out;
  // Beside the library (or program) that holds this code; a program built
  // here and not yet installed also looks in the build's library folder.
  std::string why;
  std::string folder = platform::SharedLibrary::FolderOf(reinterpret_cast<const void*>(&LoadPdfLibrary));
  auto opened = platform::SharedLibrary::Open(folder + kPdfLibraryFile);
  why = opened.status().message();
  out.library = std::move(*opened);
#ifdef LOOKWISE_LIBRARY_DIR
  if (!out.library) out.library = std::move(*platform::SharedLibrary::Open(LOOKWISE_LIBRARY_DIR "/" + std::string(kPdfLibraryFile)));
#endif
  if (!out.library) {
    out.error = "the PDF reader " + std::string(kPdfLibraryFile) + " cannot be loaded (" + why + ")";
    return out;
  }
  PdfApi& a = out.api;
  if (!Find(*out.library, "LookwisePdfOpen", &a.open, &why) ||
      !Find(*out.library, "LookwisePdfPageCount", &a.pageCount, &why) ||
      !Find(*out.library, "LookwisePdfPageText", &a.pageText, &why) ||
      !Find(*out.library, "LookwisePdfClose", &a.close, &why)) {
    out.error = "the PDF reader " + std::string(kPdfLibraryFile) + " is not usable (" + why + ")";
    out.library.reset();
  }
  return out;
}

}  // namespace

const PdfApi* LoadPdfLibrary(std::string* error) {
  // Never unloaded: pages read by other threads may still be on their way.
  static const Loaded& loaded = *new Loaded(Load());
  if (!loaded.library) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace fulltext
