// Prepared SQLite statements kept for reuse, keyed by their text.
//
// The indexer runs two kinds of statements: a few texts again and again (a
// word lookup, the identity query, the kept-open parts of a write) and very
// many texts with their values written in (one UPDATE or DELETE per changed
// word). A text is therefore kept only from the second time it is run, so
// that the one-off texts never push out the ones that repeat; among the
// kept texts the least recently used one goes first.
//
// Only idle statements live here. Take hands a statement out and forgets
// it, so a statement that a cursor is still reading is never reset or
// finalized under it; Give takes it back when the cursor is done.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lwdb {

class SqliteStatementCache {
 public:
  static constexpr size_t kDefaultCapacity = 64;
  // How many texts run once are remembered (by their hash) while waiting
  // to be run a second time.
  static constexpr size_t kDefaultSeen = 256;

  explicit SqliteStatementCache(size_t capacity = kDefaultCapacity, size_t seen = kDefaultSeen);
  ~SqliteStatementCache();
  SqliteStatementCache(const SqliteStatementCache&) = delete;
  SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

  // A statement for `sql`: the cached one, or a new one prepared on `db`.
  // Null (and the engine's code in `rc`) when it does not prepare.
  sqlite3_stmt* Take(sqlite3* db, const std::string& sql, int* rc);
  // Takes a statement back when its user is done: reset, bindings cleared,
  // then kept or finalized. `keep` false finalizes it (the connection is
  // closing).
  void Give(sqlite3_stmt* st, bool keep = true);
  // Finalizes every idle statement.
  void Clear();

  size_t Size() const { return index_.size(); }
  bool Holds(const std::string& sql) const { return index_.count(sql) != 0; }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* st;
  };
  using Order = std::list<Entry>;  // most recently used first

  bool SeenBefore(size_t hash) const { return seenCount_.count(hash) != 0; }
  void RememberSeen(size_t hash);

  size_t capacity_;
  size_t seenCapacity_;  // 0: every text is kept from its first run
  Order order_;
  std::unordered_map<std::string_view, Order::iterator> index_;  // views into order_
  std::vector<size_t> seenRing_;  // hashes of texts run once, oldest overwritten
  size_t seenNext_ = 0;            // the slot to overwrite once the ring is full
  std::unordered_map<size_t, int> seenCount_;
};

}  // namespace lwdb
