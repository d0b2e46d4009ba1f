// Opening an outside library and looking up its functions; see
// LazyLibrary.h.
#include "platform/LazyLibrary.h"

#include <cstdlib>

namespace platform {

std::string LibraryFile(const LibraryInfo& info) {
  // envName may be null, and a variable that is set but empty counts as unset, so the soname is
  // used then.
  const char* other = info.envName ? std::getenv(info.envName) : nullptr;
  return other && *other ? other : info.soname;
}

util::StatusOr<std::unique_ptr<SharedLibrary>> OpenWithSymbols(const LibraryInfo& info, const char* const* symbols,
                                                               size_t count, void** addresses) {
  const std::string file = LibraryFile(info);
  util::StatusOr<std::unique_ptr<SharedLibrary>> opened = SharedLibrary::Open(file);
  if (!opened.ok()) {
    return util::Status::NotFound(std::string(info.what) + " " + file + " cannot be loaded (" +
                                  opened.status().message() + "); install the package " + info.package + " " +
                                  info.purpose);
  }
  // Stops at the first symbol that is missing; when that happens, the library just opened is
  // released as `opened` goes out of scope.
  for (size_t i = 0; i < count; ++i) {
    util::StatusOr<void*> found = (*opened)->Find(symbols[i]);
    if (!found.ok()) {
      return util::Status::NotSupported(std::string(info.what) + " " + file + " is not usable (" +
                                        found.status().message() + ")");
    }
    addresses[i] = *found;
  }
  // On success the caller gets the open library together with the filled addresses.
  return opened;
}

}  // namespace platform
