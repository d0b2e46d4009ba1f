// The installed window form of progress windows.
#include "progress/ProgressShower.h"

#include <mutex>

namespace {

std::mutex g_factoryMutex;
ProgressWindowFactory g_factory;  // the window form, when installed

}  // namespace

void SetProgressWindowFactory(ProgressWindowFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  g_factory = std::move(factory);
}

ProgressWindowFactory InstalledProgressWindowFactory() {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  return g_factory;
}
