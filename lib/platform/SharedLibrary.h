// A shared library loaded while the program runs, for outside libraries
// that only some roles need: a search on the embedded index never pays for
// loading (and relocating) the PostgreSQL client or the window toolkit.
// The library stays loaded until the object goes; symbols are looked up by
// name.
#pragma once

#include <memory>
#include <string>

#include "util/Status.h"

namespace platform {

class SharedLibrary {
 public:
  // Loads `name` (a file name looked up as the dynamic linker does, or a
  // path); a failure says why it cannot be loaded.
  static util::StatusOr<std::unique_ptr<SharedLibrary>> Open(const std::string& name);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of the function or variable `symbol`; a failure when the
  // library has none.
  util::StatusOr<void*> Find(const char* symbol) const;
  // The folder (ending in "/") of the program or library that holds
  // `address`, a function of its code; "" when it cannot be told.
  static std::string FolderOf(const void* address);
  const std::string& Name() const { return name_; }

 private:
  SharedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  void* handle_;
  std::string name_;
};

}  // namespace platform
