// What the application object lends to every role: the database connection,
// the log, the settings record, the registry store, the path rules and the
// named locks of this process. Start-up owns them and fills in one record;
// the roles and the modules below them borrow it, and add what only their
// own work needs as a request or options of their own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "util/Status.h"

class CAppSettings;
class CDbSysSettings;
class CLogMgr;
class CPathMgr;
class MAdoDb;
namespace platform {
class NamedLock;
class RegistryStore;
}  // namespace platform

// The named locks that keep roles from colliding. Each is held by one
// process at a time; a lock this process holds is released when it asks or
// when the object goes. Tests may put their own in its place.
class AppLocks {
 public:
  AppLocks();
  virtual ~AppLocks();
  AppLocks(const AppLocks&) = delete;
  AppLocks& operator=(const AppLocks&) = delete;

  // The indexing lock: only the one process that indexes holds it. False
  // (and nothing held) when another process holds it.
  virtual bool TakeIndexing();
  virtual void ReleaseIndexing();
  bool HoldsIndexing() const { return indexing_ != nullptr; }
  // The install lock, held while an install runs; false when another
  // process holds it.
  virtual bool CreateInstall();
  virtual void ReleaseInstall();
  static bool InstallIsRunning();
  // The single-instance lock: held by the first interactive process. Busy
  // when another process holds it; another failure when it could not be
  // asked at all.
  [[nodiscard]] util::Status TakeSingleInstance();
  bool HoldsSingleInstance() const { return singleInstance_ != nullptr; }

 private:
  std::unique_ptr<platform::NamedLock> singleInstance_;
  std::unique_ptr<platform::NamedLock> install_;
  std::unique_ptr<platform::NamedLock> indexing_;
};

struct AppServices {
  MAdoDb* db = nullptr;                          // the index database
  CLogMgr* log = nullptr;                        // may be null
  CAppSettings* settings = nullptr;              // the per-user options
  platform::RegistryStore* registry = nullptr;   // where the settings live
  CPathMgr* paths = nullptr;                     // the program's path rules
  CDbSysSettings* dbSettings = nullptr;          // the settings kept in the index
  AppLocks* locks = nullptr;                     // null: no lock can be taken
  std::string programFile;                       // the program, started again by some roles
  // The user asked to leave the program (from a progress window); may be
  // empty.
  std::function<void()> requestExit;

  // The program folder (DBPath, ending in "/"); "" without settings.
  std::string DbPath() const;
};
