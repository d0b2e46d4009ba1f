// The per-user registry store: a small text file of keys and values.
//
// File format (UTF-8 text, one item a line):
//
//   QuenwickRegistry 1
//   [SOFTWARE\Quenwick\Lookwise5.6\App Settings]
//   AutoIndex=d:1
//   DBPath=s:/home/me/.local/share/Lookwise5.6/
//
// Key paths, value names and texts escape '%', '=', '[', ']' and every
// control byte as %XX, so any text (newlines, NUL, quotes) round-trips and
// each line stays one line. A file that does not follow this format is
// treated as empty and set aside at the next write, never half-read.
//
// Reads use the file as last seen unless it changed on disk. Every write
// takes an flock on "registry.lock", re-reads the file, applies its change
// and renames a new file over the old one, so concurrent writers in several
// processes never lose each other's values. A write that changes nothing
// leaves the file as it is.
#include "platform/Registry.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>

#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "util/Format.h"
#include "util/TextHelpers.h"

namespace platform {
namespace {

constexpr const char* kHeader = "QuenwickRegistry 1";
// A store of settings stays small; anything this big is something else.
constexpr off_t kMaxFileSize = 64 << 20;

using util::Lower;

// "\\SOFTWARE\\\\Quenwick\\" -> "SOFTWARE\\Quenwick": empty components go.
std::string NormalKey(const std::string& key) {
  std::string out;
  size_t i = 0;
  while (i < key.size()) {
    size_t end = key.find('\\', i);
    if (end == std::string::npos) end = key.size();
    if (end > i) {
      if (!out.empty()) out += '\\';
      out.append(key, i, end - i);
    }
    i = end + 1;
  }
  return out;
}

bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']';
}

std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (NeedsEscape(c)) {
      StrAppendFormat(out, "%%%02X", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// False when the text holds a bare special character or a broken escape.
bool Unescape(const std::string& s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size()) return false;
      int hi = HexDigit(s[i + 1]);
      int lo = HexDigit(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      *out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (NeedsEscape(c)) {
      return false;
    } else {
      *out += static_cast<char>(c);
    }
  }
  return true;
}

struct Value {
  std::string name;  // as first written
  bool isDword = false;
  uint32_t dword = 0;
  std::string text;
};

struct Key {
  std::string path;                    // as first written
  std::map<std::string, Value> values;  // by lower-cased name
};

// All keys by lower-cased normal path. Parents of every key are present.
using KeyMap = std::map<std::string, Key>;

bool ParseDword(const std::string& s, uint32_t* value) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

Key& EnsureKey(KeyMap& keys, const std::string& normalKey) {
  // Parents first, so that sub-key listings see every level.
  size_t pos = 0;
  while ((pos = normalKey.find('\\', pos)) != std::string::npos) {
    std::string parent = normalKey.substr(0, pos);
    Key& k = keys[Lower(parent)];
    if (k.path.empty()) k.path = parent;
    ++pos;
  }
  Key& k = keys[Lower(normalKey)];
  if (k.path.empty()) k.path = normalKey;
  return k;
}

// Parses the whole file; a failure names the first bad line.
util::Status Parse(const std::string& text, KeyMap* keys) {
  keys->clear();
  if (text.empty()) return util::Status::OK();
  if (text.back() != '\n')
    return util::Status::Corruption("the file ends in the middle of a line");
  size_t pos = 0;
  int lineNo = 0;
  Key* current = nullptr;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (lineNo == 1) {
      if (line != kHeader)
        return util::Status::Corruption("line 1 is not the store's header");
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '[') {
      std::string path;
      if (line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), &path))
        return util::Status::Corruption(StrFormat("line %d is not a valid key", lineNo));
      current = &EnsureKey(*keys, NormalKey(path));
      continue;
    }
    size_t eq = line.find('=');
    std::string name;
    if (current == nullptr || eq == std::string::npos || eq + 2 >= line.size() ||
        line[eq + 2] != ':' || !Unescape(line.substr(0, eq), &name)) {
      return util::Status::Corruption(StrFormat("line %d is not a valid value", lineNo));
    }
    Value v;
    v.name = name;
    std::string data = line.substr(eq + 3);
    bool ok = false;
    if (line[eq + 1] == 'd') {
      v.isDword = true;
      ok = ParseDword(data, &v.dword);
    } else if (line[eq + 1] == 's') {
      ok = Unescape(data, &v.text);
    }
    if (!ok)
      return util::Status::Corruption(StrFormat("line %d holds a broken value", lineNo));
    current->values[Lower(name)] = std::move(v);
  }
  return util::Status::OK();
}

std::string Serialize(const KeyMap& keys) {
  std::string out = kHeader;
  out += '\n';
  for (const auto& [lower, key] : keys) {
    out += '[';
    out += Escape(key.path);
    out += "]\n";
    for (const auto& [lowerName, v] : key.values) {
      out += Escape(v.name);
      if (v.isDword) {
        StrAppendFormat(out, "=d:%u\n", v.dword);
      } else {
        out += "=s:";
        out += Escape(v.text);
        out += '\n';
      }
    }
  }
  return out;
}

std::string Errno(const char* what, const std::string& path) {
  return StrFormat("%s %s: %s", what, path.c_str(), std::strerror(errno));
}

util::Status ReadWholeFile(const std::string& path, std::string* text, bool* missing) {
  text->clear();
  *missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      *missing = true;
      return util::Status::OK();
    }
    return util::Status::IoError(Errno("cannot open", path));
  }
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      util::Status failed = util::Status::IoError(Errno("cannot read", path));
      close(fd);
      return failed;
    }
    if (n == 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return util::Status::OK();
}

// Identity of the file as last read: a rename of a new file changes it.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

}  // namespace

struct RegistryStore::Impl {
  std::string file;
  std::string folder;
  std::mutex mutex;
  KeyMap keys;
  bool loaded = false;
  bool missing = true;
  FileStamp stamp;
  bool corrupt = false;      // the file on disk is corrupt now
  bool wasCorrupt = false;   // it was found corrupt at some time
  std::string corruptNote;   // not yet taken

  void NoteCorrupt(const std::string& reason) {
    if (!corrupt) {
      corruptNote =
          StrFormat("Registry store %s is corrupt (%s); its values are ignored", file.c_str(), reason.c_str());
    }
    corrupt = true;
    wasCorrupt = true;
  }

  // Brings `keys` up to date with the file. A file that cannot be read
  // leaves the store empty with an error; a corrupt one empty and noted.
  util::Status Load(bool force) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
      keys.clear();
      loaded = true;
      missing = true;
      corrupt = false;
      stamp = FileStamp();
      if (errno == ENOENT) return util::Status::OK();
      return util::Status::IoError(Errno("cannot read", file));
    }
    FileStamp now{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    if (!force && loaded && !missing && now == stamp) return util::Status::OK();
    if (st.st_size > kMaxFileSize) {  // not ours: never read it whole
      keys.clear();
      loaded = true;
      missing = false;
      stamp = now;
      NoteCorrupt("the file is far too large");
      return util::Status::OK();
    }
    std::string text;
    bool gone = false;
    if (util::Status read = ReadWholeFile(file, &text, &gone); !read.ok()) {
      keys.clear();
      return read;
    }
    loaded = true;
    missing = gone;
    stamp = now;
    if (util::Status parsed = Parse(text, &keys); !parsed.ok()) {
      keys.clear();
      NoteCorrupt(parsed.message());
    } else {
      corrupt = false;
    }
    return util::Status::OK();
  }

  // Renames the corrupt file out of the way so that nothing of it is lost.
  util::Status SetAsideCorrupt() {
    char stampText[32];
    time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    strftime(stampText, sizeof stampText, "%Y%m%d-%H%M%S", &local);
    std::string target = folder + "registry.corrupt-" + stampText;
    struct stat st;
    for (int n = 2; lstat(target.c_str(), &st) == 0; ++n) {
      target = folder + "registry.corrupt-" + stampText + StrFormat("-%d", n);
    }
    if (rename(file.c_str(), target.c_str()) != 0)
      return util::Status::IoError(Errno("cannot set aside the corrupt store", file));
    std::string note = StrFormat("Registry store %s was corrupt; it was set aside as %s", file.c_str(), target.c_str());
    if (!corruptNote.empty()) corruptNote += "; " + note.substr(note.find("it was"));
    else corruptNote = note;
    corrupt = false;
    return util::Status::OK();
  }

  // Applies `change` to the current contents of the file under the file
  // lock and writes the result. `change` returns false for "nothing to do".
  util::Status Write(const std::function<bool(KeyMap&)>& change) {
    if (util::Status made = MakeFolders(folder); !made.ok()) return made;
    std::string lockPath = folder + "registry.lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return util::Status::IoError(Errno("cannot open", lockPath));
    util::Status status = WriteLocked(lockFd, lockPath, change);
    close(lockFd);  // also releases the flock
    return status;
  }

  util::Status WriteLocked(int lockFd, const std::string& lockPath, const std::function<bool(KeyMap&)>& change) {
    while (flock(lockFd, LOCK_EX) != 0) {
      if (errno != EINTR) return util::Status::IoError(Errno("cannot lock", lockPath));
    }
    if (util::Status loaded = Load(true); !loaded.ok()) return loaded;
    const bool setAside = corrupt;
    if (corrupt) {
      if (util::Status aside = SetAsideCorrupt(); !aside.ok()) return aside;
    }
    KeyMap next = keys;
    if (!change(next)) return util::Status::OK();
    // A write of what the file already holds leaves it alone: starts and
    // ends of processes that change nothing cost no rewrite and no sync.
    std::string text = Serialize(next);
    if (!setAside && !missing && text == Serialize(keys)) return util::Status::OK();
    std::string tmp = folder + "registry.tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return util::Status::IoError(Errno("cannot create", tmp));
    util::Status status;
    if (!WriteAll(fd, text) || fsync(fd) != 0) status = util::Status::IoError(Errno("cannot write", tmp));
    close(fd);
    if (status.ok() && rename(tmp.c_str(), file.c_str()) != 0)
      status = util::Status::IoError(Errno("cannot replace", file));
    if (!status.ok()) {
      unlink(tmp.c_str());
      return status;
    }
    keys = std::move(next);
    struct stat st;
    if (stat(file.c_str(), &st) == 0) {
      stamp = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
      missing = false;
      loaded = true;
    } else {
      loaded = false;
    }
    return util::Status::OK();
  }

  // A store that cannot be read reads as empty.
  const Value* Find(const std::string& key, const std::string& name) {
    Load(false).IgnoreError();
    auto k = keys.find(Lower(NormalKey(key)));
    if (k == keys.end()) return nullptr;
    auto v = k->second.values.find(Lower(name));
    return v == k->second.values.end() ? nullptr : &v->second;
  }

  util::Status SetValue(const std::string& key, const std::string& name, const Value& value) {
    std::string normal = NormalKey(key);
    return Write([&](KeyMap& keys) {
      Key& k = EnsureKey(keys, normal);
      Value& v = k.values[Lower(name)];
      std::string keptName = v.name.empty() ? name : v.name;
      v = value;
      v.name = keptName;
      return true;
    });
  }
};

RegistryStore& RegistryStore::User() {
  static RegistryStore store(RegistryFolder() + "registry");
  return store;
}

RegistryStore::RegistryStore(std::string file) : impl_(std::make_unique<Impl>()) {
  impl_->file = std::move(file);
  size_t slash = impl_->file.rfind('/');
  impl_->folder = slash == std::string::npos ? std::string("./") : impl_->file.substr(0, slash + 1);
}

RegistryStore::~RegistryStore() = default;


bool RegistryStore::GetDword(const std::string& key, const std::string& name, uint32_t* value) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const Value* v = impl_->Find(key, name);
  if (v == nullptr || !v->isDword) return false;
  *value = v->dword;
  return true;
}

bool RegistryStore::GetString(const std::string& key, const std::string& name, std::string* value) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const Value* v = impl_->Find(key, name);
  if (v == nullptr || v->isDword) return false;
  *value = v->text;
  return true;
}

util::Status RegistryStore::SetDword(const std::string& key, const std::string& name, uint32_t value) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Value v;
  v.isDword = true;
  v.dword = value;
  return impl_->SetValue(key, name, v);
}

util::Status RegistryStore::SetDwords(const std::string& key,
                                      const std::vector<std::pair<std::string, uint32_t>>& values) {
  if (values.empty()) return util::Status::OK();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::string normal = NormalKey(key);
  util::Status written = impl_->Write([&](KeyMap& keys) {
    Key& k = EnsureKey(keys, normal);
    for (const auto& [name, dword] : values) {
      Value& v = k.values[Lower(name)];
      if (v.name.empty()) v.name = name;
      v.isDword = true;
      v.dword = dword;
      v.text.clear();
    }
    return true;
  });
  return written;
}

util::Status RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Value v;
  v.text = value;
  return impl_->SetValue(key, name, v);
}

util::Status RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::string lowerKey = Lower(NormalKey(key));
  bool found = false;
  util::Status written = impl_->Write([&](KeyMap& keys) {
    auto k = keys.find(lowerKey);
    found = k != keys.end() && k->second.values.erase(Lower(name)) > 0;
    return found;
  });
  if (written.ok() && !found) return util::Status::NotFound("no value " + name + " in " + key);
  return written;
}

util::Status RegistryStore::DeleteKeyTree(const std::string& key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::string lowerKey = Lower(NormalKey(key));
  util::Status written = impl_->Write([&](KeyMap& keys) {
    bool changed = false;
    for (auto it = keys.begin(); it != keys.end();) {
      const std::string& k = it->first;
      bool inside = lowerKey.empty() || k == lowerKey ||
                    (k.size() > lowerKey.size() && k.compare(0, lowerKey.size(), lowerKey) == 0 &&
                     k[lowerKey.size()] == '\\');
      if (inside) {
        it = keys.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
    return changed;
  });
  return written;
}

util::Status RegistryStore::CreateKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::string normal = NormalKey(key);
  if (normal.empty()) return util::Status::OK();
  util::Status written = impl_->Write([&](KeyMap& keys) {
    if (keys.count(Lower(normal))) return false;
    EnsureKey(keys, normal);
    return true;
  });
  return written;
}

bool RegistryStore::KeyExists(const std::string& key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->Load(false).IgnoreError();
  std::string lower = Lower(NormalKey(key));
  return lower.empty() || impl_->keys.count(lower) > 0;
}

std::vector<std::string> RegistryStore::ValueNames(const std::string& key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->Load(false).IgnoreError();
  std::vector<std::string> names;
  auto k = impl_->keys.find(Lower(NormalKey(key)));
  if (k != impl_->keys.end()) {
    for (const auto& [lower, v] : k->second.values) names.push_back(v.name);
  }
  return names;
}

std::vector<std::string> RegistryStore::SubKeyNames(const std::string& key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->Load(false).IgnoreError();
  std::string prefix = Lower(NormalKey(key));
  if (!prefix.empty()) prefix += '\\';
  std::vector<std::string> names;
  for (auto it = impl_->keys.lower_bound(prefix); it != impl_->keys.end(); ++it) {
    const std::string& k = it->first;
    if (k.compare(0, prefix.size(), prefix) != 0) break;
    if (k.size() == prefix.size()) continue;  // values kept at the root
    if (k.find('\\', prefix.size()) != std::string::npos) continue;
    names.push_back(it->second.path.substr(prefix.size()));
  }
  return names;
}

const std::string& RegistryStore::File() const { return impl_->file; }

bool RegistryStore::WasCorrupt() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->wasCorrupt;
}

std::string RegistryStore::TakeCorruptionNote() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->Load(false).IgnoreError();
  std::string note;
  note.swap(impl_->corruptNote);
  return note;
}

}  // namespace platform
