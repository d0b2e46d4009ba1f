// The application's services and its named locks; see AppServices.h.
#include "services/AppServices.h"

#include "platform/NamedLock.h"
#include "services/AppSettings.h"
#include "util/ProgramNames.h"

AppLocks::AppLocks() = default;
AppLocks::~AppLocks() = default;

bool AppLocks::TakeIndexing() {
  if (indexing_) return true;
  indexing_ = platform::NamedLock::TryTake(kIndexingLock);
  return indexing_ != nullptr;
}

void AppLocks::ReleaseIndexing() { indexing_.reset(); }

bool AppLocks::CreateInstall() {
  if (install_) return true;
  install_ = platform::NamedLock::TryTake(kInstallLock);
  return install_ != nullptr;
}

void AppLocks::ReleaseInstall() { install_.reset(); }

bool AppLocks::InstallIsRunning() { return platform::NamedLock::IsHeld(kInstallLock); }

bool AppLocks::TakeSingleInstance(std::string* error) {
  if (!singleInstance_) {
    auto lock = platform::NamedLock::Take(kSingleInstanceLock);
    if (lock.ok()) singleInstance_ = std::move(*lock);
    else if (error) *error = lock.status().message();
  }
  return singleInstance_ != nullptr;
}

std::string AppServices::DbPath() const { return settings ? settings->dbPath : std::string(); }
