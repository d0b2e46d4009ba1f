// The application's services and its named locks; see AppServices.h.
#include "services/AppServices.h"

#include "platform/NamedLock.h"
#include "services/AppSettings.h"
#include "util/ProgramNames.h"

AppLocks::AppLocks() = default;
AppLocks::~AppLocks() = default;

bool AppLocks::TakeIndexing() {
  // Taking the lock again while it is held succeeds without a second TryTake; a null result means
  // the lock was not obtained.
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

// Asks the named lock itself rather than install_.
bool AppLocks::InstallIsRunning() { return platform::NamedLock::IsHeld(kInstallLock); }

util::Status AppLocks::TakeSingleInstance() {
  if (singleInstance_) return util::Status::OK();
  auto lock = platform::NamedLock::Take(kSingleInstanceLock);
  // An error from Take is returned as it is; a successful Take that yields no lock is reported as
  // Busy.
  if (!lock.ok()) return lock.status();
  singleInstance_ = std::move(*lock);
  if (singleInstance_) return util::Status::OK();
  return util::Status::Busy("another process holds the single-instance lock");
}

// Without settings the path is empty.
std::string AppServices::DbPath() const { return settings ? settings->dbPath : std::string(); }
