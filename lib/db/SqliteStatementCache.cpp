// The SQLite statement cache: kept from the second run, least recently
// used out first.
#include "db/SqliteStatementCache.h"

#include <functional>

namespace lwdb {

SqliteStatementCache::SqliteStatementCache(size_t capacity, size_t seen)
    : capacity_(capacity), seenCapacity_(seen) {
  seenRing_.reserve(seen);
}

SqliteStatementCache::~SqliteStatementCache() { Clear(); }

sqlite3_stmt* SqliteStatementCache::Take(sqlite3* db, const std::string& sql, int* rc) {
  auto it = index_.find(sql);
  if (it != index_.end()) {
    Order::iterator entry = it->second;
    sqlite3_stmt* st = entry->st;
    index_.erase(it);
    order_.erase(entry);
    *rc = SQLITE_OK;
    return st;
  }
  // A text seen before is likely to be kept: tell SQLite so that it does
  // not take the statement's memory from the small per-connection pool.
  const unsigned flags = SeenBefore(std::hash<std::string>()(sql)) ? SQLITE_PREPARE_PERSISTENT : 0;
  sqlite3_stmt* st = nullptr;
  *rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), flags, &st, nullptr);
  return *rc == SQLITE_OK ? st : nullptr;
}

void SqliteStatementCache::Give(sqlite3_stmt* st, bool keep) {
  if (!st) return;
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  const char* text = sqlite3_sql(st);
  if (!keep || !text || capacity_ == 0) {
    sqlite3_finalize(st);
    return;
  }
  std::string sql(text);
  if (index_.count(sql)) {  // a twin that was in use at the same time
    sqlite3_finalize(st);
    return;
  }
  const size_t hash = std::hash<std::string>()(sql);
  if (seenCapacity_ != 0 && !SeenBefore(hash)) {
    RememberSeen(hash);
    sqlite3_finalize(st);
    return;
  }
  if (index_.size() >= capacity_) {
    Entry& oldest = order_.back();
    index_.erase(oldest.sql);
    sqlite3_finalize(oldest.st);
    order_.pop_back();
  }
  order_.push_front(Entry{std::move(sql), st});
  index_.emplace(order_.front().sql, order_.begin());
}

void SqliteStatementCache::Clear() {
  index_.clear();
  for (Entry& e : order_) sqlite3_finalize(e.st);
  order_.clear();
}

void SqliteStatementCache::RememberSeen(size_t hash) {
  if (seenRing_.size() < seenCapacity_) {
    seenRing_.push_back(hash);
  } else {
    size_t& slot = seenRing_[seenNext_];
    auto old = seenCount_.find(slot);
    if (old != seenCount_.end() && --old->second == 0) seenCount_.erase(old);
    slot = hash;
    seenNext_ = (seenNext_ + 1) % seenCapacity_;
  }
  ++seenCount_[hash];
}

}  // namespace lwdb
