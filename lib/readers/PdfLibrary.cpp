// Loading the Poppler module at the first PDF read; see PdfLibrary.h.
#include "readers/PdfLibrary.h"

#include <memory>

#include "platform/SharedLibrary.h"

namespace fulltext {
namespace {

struct Loaded {
  std::unique_ptr<platform::SharedLibrary> library;
  PdfApi api{};
  util::Status status;  // why the module is not there
};

// The module's function `name`, or the loader's reason why it is missing.
template <typename F>
util::Status Find(const platform::SharedLibrary& lib, const char* name, F* out) {
  util::StatusOr<void*> found = lib.Find(name);
  *out = found.ok() ? reinterpret_cast<F>(*found) : nullptr;
  return *out ? util::Status::OK() : util::Status::NotFound(found.status().message());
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
    out.status = util::Status::NotFound("the PDF reader " + std::string(kPdfLibraryFile) + " cannot be loaded (" +
                                        why + ")");
    return out;
  }
  PdfApi& a = out.api;
  util::Status found = Find(*out.library, "LookwisePdfOpen", &a.open);
  if (found.ok()) found = Find(*out.library, "LookwisePdfPageCount", &a.pageCount);
  if (found.ok()) found = Find(*out.library, "LookwisePdfPageText", &a.pageText);
  if (found.ok()) found = Find(*out.library, "LookwisePdfClose", &a.close);
  if (!found.ok()) {
    out.status = util::Status::NotSupported("the PDF reader " + std::string(kPdfLibraryFile) + " is not usable (" +
                                            found.message() + ")");
    out.library.reset();
  }
  return out;
}

}  // namespace

util::StatusOr<const PdfApi*> LoadPdfLibrary() {
  // Never unloaded: pages read by other threads may still be on their way.
  static const Loaded& loaded = *new Loaded(Load());
  if (!loaded.library) return loaded.status;
  return &loaded.api;
}

}  // namespace fulltext
