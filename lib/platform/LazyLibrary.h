// Outside libraries loaded at their first use. The program links only what
// every start needs; a library that serves one feature (reading .docx files,
// checksums, the search prompt's line editor, ...) is opened with dlopen
// when that feature first runs, so that a search or `/?` does not pay for
// mapping and relocating it. The feature's code still includes the
// library's own header: each function is held in a table whose pointer
// types are taken from the header with decltype, so a change of a signature
// fails the build as a direct call would.
//
// A table is declared from a list of the library's functions:
//
//   #define LW_ZIP_FUNCTIONS(X) X(zip_fdopen) X(zip_discard) ...
//   LW_LIBRARY_API(ZipApi, LW_ZIP_FUNCTIONS);
//
// and loaded with LoadOnce<ZipApi>(info). Names that the header turns into
// other names (ICU's versioned ones, OpenSSL's renamed ones) are looked up
// by the name the header gives them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/SharedLibrary.h"
#include "util/Status.h"

namespace platform {

// What the library is, where it is found and how a user gets it; the
// texts make the message of a library that cannot be loaded: "the XML
// library libxml2.so.2 cannot be loaded (...); install the package
// libxml2 to read HTML and XML files".
struct LibraryInfo {
  const char* what;     // "the XML library"
  const char* soname;   // the file name the build linked against, found as the dynamic linker does
  const char* envName;  // when this variable is set, the file loaded instead (another build); may be null
  const char* package;  // the Debian package that holds it
  const char* purpose;  // what it is needed for: "to read HTML and XML files"
};

// The file loaded for `info`: its variable's value when set, else the soname.
std::string LibraryFile(const LibraryInfo& info);

// Opens the library of `info` and looks up `count` symbols, storing their
// addresses in `addresses`; a failure says which library or symbol is
// missing and how to get it.
util::StatusOr<std::unique_ptr<SharedLibrary>> OpenWithSymbols(const LibraryInfo& info, const char* const* symbols,
                                                               size_t count, void** addresses);

// The table of `Api` (declared with LW_LIBRARY_API), loaded by the first
// call in the process, whichever thread makes it; later calls give the
// first call's outcome. The library is never unloaded: objects it made may
// outlive every static.
template <class Api>
util::StatusOr<const Api*> LoadOnce(const LibraryInfo& info) {
  struct Loaded {
    std::unique_ptr<SharedLibrary> library;
    Api api;
    util::Status status;
  };
  static const Loaded& loaded = *[&info] {
    auto* out = new Loaded;
    void* addresses[Api::kCount];
    util::StatusOr<std::unique_ptr<SharedLibrary>> opened =
        OpenWithSymbols(info, Api::kSymbols, Api::kCount, addresses);
    if (opened.ok()) {
      out->library = std::move(*opened);
      out->api.Bind(addresses);
    } else {
      out->status = opened.status();
    }
    return out;
  }();
  if (!loaded.library) return loaded.status;
  return &loaded.api;
}

}  // namespace platform

// The name as a string after the header's macros are applied to it.
#define LW_LIBRARY_STRING_(name) #name
#define LW_LIBRARY_STRING(name) LW_LIBRARY_STRING_(name)

#define LW_LIBRARY_MEMBER(fn) decltype(&::fn) fn = nullptr;
#define LW_LIBRARY_SYMBOL(fn) LW_LIBRARY_STRING(fn),
#define LW_LIBRARY_ONE(fn) +1
#define LW_LIBRARY_BIND(fn) fn = reinterpret_cast<decltype(fn)>(addresses[i++]);

// A struct `Name` with one function pointer per entry of LIST, named and
// typed as the function itself, and what LoadOnce needs to fill it.
#define LW_LIBRARY_API(Name, LIST)                                        \
  struct Name {                                                           \
    LIST(LW_LIBRARY_MEMBER)                                               \
    static constexpr size_t kCount = 0 LIST(LW_LIBRARY_ONE);              \
    static constexpr const char* kSymbols[kCount] = {LIST(LW_LIBRARY_SYMBOL)}; \
    void Bind(void* const* addresses) {                                   \
      size_t i = 0;                                                       \
      LIST(LW_LIBRARY_BIND)                                               \
    }                                                                     \
  }
