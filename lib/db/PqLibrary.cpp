// Loading the PostgreSQL client at the first server connection; see
// PqLibrary.h.
#include "db/PqLibrary.h"

#include <cstdlib>
#include <memory>

#include "platform/SharedLibrary.h"

namespace lwdb {
namespace {

struct Loaded {
  std::unique_ptr<platform::SharedLibrary> library;
  PqApi api;
  std::string error;
};

Loaded Load() {
  Loaded out;
  const std::string file = PqLibraryName();
  std::string why;
  out.library = platform::SharedLibrary::Open(file, &why);
  if (!out.library) {
    out.error = "the PostgreSQL client library " + file + " cannot be loaded (" + why +
                "); install the package libpq5 to use a PostgreSQL index";
    return out;
  }
#define LW_PQ_FIND(fn)                                                                     \
  out.api.fn = reinterpret_cast<decltype(out.api.fn)>(out.library->Find("PQ" #fn, &why));   \
  if (!out.api.fn) {                                                                       \
    out.error = "the PostgreSQL client library " + file + " is not usable (" + why + ")"; \
    out.library.reset();                                                                       \
    return out;                                                                                \
  }
  LW_PQ_FUNCTIONS(LW_PQ_FIND)
#undef LW_PQ_FIND
  return out;
}

// Loaded once, on first use, by whichever thread gets there first, and
// never unloaded: connections may outlive the objects of a static's end.
const Loaded& TheLibrary() {
  static const Loaded& loaded = *new Loaded(Load());
  return loaded;
}

}  // namespace

std::string PqLibraryName() {
  const char* name = std::getenv("LOOKWISE_LIBPQ");
  return name && *name ? name : "libpq.so.5";
}

const PqApi* LoadPq(std::string* error) {
  const Loaded& loaded = TheLibrary();
  if (!loaded.library) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.api;
}

const PqApi& Pq() { return TheLibrary().api; }

}  // namespace lwdb
