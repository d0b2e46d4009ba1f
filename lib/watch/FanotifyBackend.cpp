// The fanotify back end (see WatchBackend.h).
#include "watch/WatchBackend.h"

#include <cerrno>

namespace watch {

std::unique_ptr<WatchBackend> MakeFanotifyBackend(BackendHost, int* error, std::string* why) {
  if (error) *error = ENOSYS;
  if (why) *why = "not available";
  return nullptr;
}

}  // namespace watch
