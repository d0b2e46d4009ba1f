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
  util::Status status;
};

Loaded Load() {
  Loaded out;
  const std::string file = PqLibraryName();
  util::StatusOr<std::unique_ptr<platform::SharedLibrary>> opened = platform::SharedLibrary::Open(file);
  if (!opened.ok()) {
    out.status = util::Status::NotFound("the PostgreSQL client library " + file + " cannot be loaded (" +
                                        opened.status().message() +
                                        "); install the package libpq5 to use a PostgreSQL index");
    return out;
  }
  out.library = std::move(*opened);
#define LW_PQ_FIND(fn)                                                                                      \
  if (util::StatusOr<void*> found = out.library->Find("PQ" #fn); found.ok()) {                              \
    out.api.fn = reinterpret_cast<decltype(out.api.fn)>(*found);                                            \
  } else {                                                                                                  \
    out.status = util::Status::NotSupported("the PostgreSQL client library " + file + " is not usable (" +  \
                                            found.status().message() + ")");                                \
    out.library.reset();                                                                                    \
    return out;                                                                                             \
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

util::StatusOr<const PqApi*> LoadPq() {
  const Loaded& loaded = TheLibrary();
  if (!loaded.library) return loaded.status;
  return &loaded.api;
}

const PqApi& Pq() { return TheLibrary().api; }

}  // namespace lwdb
