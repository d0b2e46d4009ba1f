// The per-user registry store: keys named by backslash paths such as
// "SOFTWARE\\Quenwick\\Lookwise5.6\\App Settings" holding DWORD or text
// values, kept in one file ($XDG_CONFIG_HOME/Quenwick/registry). Every write
// that changes a value rewrites the file atomically (temp file + rename)
// under a file lock, so processes can share it; one that changes nothing
// leaves the file untouched. Key paths compare without regard to case, as the
// registry does; value names too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/Status.h"

namespace platform {

class RegistryStore {
 public:
  // The current user's store. Tests point it elsewhere with
  // $XDG_CONFIG_HOME before first use.
  static RegistryStore& User();
  explicit RegistryStore(std::string file);
  ~RegistryStore();

  bool GetDword(const std::string& key, const std::string& name, uint32_t* value);
  bool GetString(const std::string& key, const std::string& name, std::string* value);
  // Writes create the key (and its parents) when missing. A failed write
  // says why in its status (an IO error naming the file).
  [[nodiscard]] util::Status SetDword(const std::string& key, const std::string& name, uint32_t value);
  [[nodiscard]] util::Status SetString(const std::string& key, const std::string& name, const std::string& value);
  // Several DWORD values of one key in one write (one lock, one rename):
  // the other values in the store, written meanwhile by other processes,
  // stay as they are. Nothing is written for an empty list.
  [[nodiscard]] util::Status SetDwords(const std::string& key,
                                      const std::vector<std::pair<std::string, uint32_t>>& values);
  // Not found when there was no such value.
  [[nodiscard]] util::Status DeleteValue(const std::string& key, const std::string& name);
  // Deletes the key with all its sub-keys; ok also when it did not exist.
  [[nodiscard]] util::Status DeleteKeyTree(const std::string& key);
  // Creates the key if missing (as opening it with full access does).
  [[nodiscard]] util::Status CreateKey(const std::string& key);
  bool KeyExists(const std::string& key);
  // Names of the values and of the direct sub-keys of a key.
  std::vector<std::string> ValueNames(const std::string& key);
  std::vector<std::string> SubKeyNames(const std::string& key);

  const std::string& File() const;

  // Whether the store file was found unreadable (not in the store's own
  // format). Its contents are then ignored, and the next write sets the file
  // aside as "registry.corrupt-<time>" before writing a new one.
  bool WasCorrupt() const;
  // A text saying what was found (and where the file was set aside), given
  // once so that the log reports it once; "" otherwise.
  std::string TakeCorruptionNote();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
