// Allocation and lookup of cached Uri rows.
#include "resultlist/CacheMgr.h"

CCacheFile* CCacheMgr::Alloc_Bulk(size_t count) {
  if (count == 0) return nullptr;
  // Each block stays owned by blocks_ until Empty, and growing the vector moves only the owning
  // pointers, so earlier records keep their addresses.
  blocks_.push_back(std::make_unique<CCacheFile[]>(count));
  return blocks_.back().get();
}

CCacheFile* CCacheMgr::Alloc() {
  singles_.push_back(std::make_unique<CCacheFile>());
  return singles_.back().get();
}

void CCacheMgr::Add(CCacheFile* record) {
  if (record) map_.SetAt(record->FileID, record);
}

const CCacheFile* CCacheMgr::Lookup(int fileId) const {
  CCacheFile* const* found = map_.Find(fileId);
  return found ? *found : nullptr;
}

void CCacheMgr::Empty() {
  // The map is cleared first, so it holds no pointers to the records freed just after.
  map_.RemoveAll();
  blocks_.clear();
  singles_.clear();
}
