// Named locks between processes of this user (the named mutexes of the
// program): a lock file per name in the runtime folder, held with an
// open-file-description lock (like flock: owned by the open file, so two
// NamedLocks of one process exclude each other too, and unlike flock it can
// be tested without being taken). A held lock dies with its process, so
// nothing stale is left behind.
#pragma once

#include <memory>
#include <string>

#include "util/Status.h"

namespace platform {

class NamedLock {
 public:
  // Takes the lock without waiting. Null when another process (or another
  // NamedLock of this process) holds it, which is no failure; fails when
  // the lock file itself cannot be made.
  static util::StatusOr<std::unique_ptr<NamedLock>> Take(const std::string& name);
  // As Take, for callers to whom a lock that cannot be made is one they do
  // not hold: null then too.
  static std::unique_ptr<NamedLock> TryTake(const std::string& name);
  // Whether some process holds the lock now (the "open an existing mutex"
  // test). Does not take it.
  static bool IsHeld(const std::string& name);

  ~NamedLock();  // releases
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;
  const std::string& Name() const { return name_; }

 private:
  NamedLock(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  std::string name_;
  int fd_;
};

}  // namespace platform
