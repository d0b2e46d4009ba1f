// Loading the PostgreSQL client at the first server connection; see
// PqLibrary.h.
#include "db/PqLibrary.h"

#include "platform/LazyLibrary.h"

namespace lwdb {
namespace {

constexpr platform::LibraryInfo kPq = {"the PostgreSQL client library", LOOKWISE_SONAME_PQ, "LOOKWISE_LIBPQ",
                                       "libpq5", "to use a PostgreSQL index"};

}  // namespace

std::string PqLibraryName() { return platform::LibraryFile(kPq); }

util::StatusOr<const PqApi*> LoadPq() { return platform::LoadOnce<PqApi>(kPq); }

// Called for every value read, so the table's address is kept.
const PqApi& Pq() {
  static const PqApi* const api = *LoadPq();
  return *api;
}

}  // namespace lwdb
