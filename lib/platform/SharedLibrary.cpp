// Loading libraries at run time with dlopen; see SharedLibrary.h.
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

util::StatusOr<std::unique_ptr<SharedLibrary>> SharedLibrary::Open(const std::string& name) {
  // Symbols are bound at load, so a library that lacks one fails here and
  // not at some later call; they stay local to the library's users.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return util::Status::NotFound(why ? why : "cannot load " + name);
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle, name));
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

util::StatusOr<void*> SharedLibrary::Find(const char* symbol) const {
  dlerror();
  void* address = dlsym(handle_, symbol);
  if (!address) {
    const char* why = dlerror();
    return util::Status::NotFound(why ? why : name_ + ": no symbol " + symbol);
  }
  return address;
}

std::string SharedLibrary::FolderOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  const std::string file = info.dli_fname;
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace platform
