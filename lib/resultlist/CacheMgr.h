// The row cache of the result list: the Uri columns of every file the list
// has shown, keyed by FileID, so that a word search whose files were listed
// before needs no read of Uri at all. Records are allocated in blocks when a
// fill knows how many rows it expects, and one by one beyond that; a cached
// row keeps the values it had when it was read. Nothing empties the cache
// while the list lives (except Empty).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "util/HashMap.h"

// One row of Uri as the list shows it.
class CCacheFile {
 public:
  int FileID = 0;
  int Recency = 0;         // ModGen + 1
  std::string Name;        // UriExtText
  int PathID = 0;
  int SizeKB = 0;
  std::string SizeText;    // "1,234 KB"
  std::string Modified;
  int ExternalID = 0;
  int IdxWords_SumCt = 0;
};

class CCacheMgr {
 public:
  static constexpr unsigned kHashSize = 30011;

  CCacheMgr() : map_(kHashSize) {}
  CCacheMgr(const CCacheMgr&) = delete;
  CCacheMgr& operator=(const CCacheMgr&) = delete;

  // `count` fresh records in one block, owned by the cache (null for 0).
  CCacheFile* Alloc_Bulk(size_t count);
  // One fresh record, owned by the cache.
  CCacheFile* Alloc();
  // Files a record under its FileID (a record filed before under the same
  // id is replaced in the map; it stays allocated until Empty).
  void Add(CCacheFile* record);
  // Null when the FileID is not cached.
  const CCacheFile* Lookup(int fileId) const;
  bool Contains(int fileId) const { return map_.Contains(fileId); }
  // Records in the map.
  int GetCount() const { return map_.GetCount(); }
  bool IsEmpty() const { return map_.IsEmpty(); }
  // Frees every block and single record and empties the map.
  void Empty();

 private:
  util::HashMap<int, CCacheFile*, util::IntegerKey<int>> map_;
  std::vector<std::unique_ptr<CCacheFile[]>> blocks_;
  std::vector<std::unique_ptr<CCacheFile>> singles_;
};
