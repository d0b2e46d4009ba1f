// The hash table behind every map of the program (CMapStrToInt and its
// kin, see util/Maps.h).
//
// The caller chooses the bucket count (a prime) and the table never grows by
// itself, so the order in which a walk visits the entries ("map order") is
// fixed by the keys and the order they were added: bucket by bucket from
// bucket 0, and inside a bucket the most recently added entry first. Code that
// writes out a map (word counts, IN lists, omit names) relies on that order
// being the same on every run.
//
// Entries live in a pool of blocks that never moves, so a reference to a value
// stays valid until its entry is removed, also while other entries are added
// (a walk may add entries; those added to buckets still ahead are visited).
// Removing the entry just visited is safe during a walk. Lookups by
// std::string_view allocate nothing.
//
// Walking: for (auto [word, count] : map) { ... }   (count is a reference)
//      or: for (auto it = map.begin(); it != map.end(); ++it) it.key(), it.value()
//      or: for (MapPosition pos = map.GetStartPosition(); pos;)
//            map.GetNextAssoc(pos, key, value);
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace util {

// h = h * 33 + byte over the bytes taken as signed chars, in 32 bits.
inline uint32_t HashText(std::string_view text) {
  uint32_t h = 0;
  for (char c : text) {
    h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return h;
}

// The Park-Miller minimal standard step (Schrage's method) on the low 32
// bits of the key: spreads consecutive ids over all buckets.
inline uint32_t HashInteger(int64_t key) {
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key)));
  const int64_t quot = low / 127773;
  int64_t rem = low % 127773;
  rem = 16807 * rem - 2836 * quot;
  if (rem < 0) rem += 2147483647;
  return static_cast<uint32_t>(rem);
}

struct TextKey {
  using Arg = std::string_view;
  static uint32_t Hash(std::string_view key) { return HashText(key); }
  static bool Equal(const std::string& stored, std::string_view key) {
    return stored.size() == key.size() &&
           (key.empty() || std::memcmp(stored.data(), key.data(), key.size()) == 0);
  }
  static void Assign(std::string& stored, std::string_view key) { stored.assign(key); }
};

template <class Int>
struct IntegerKey {
  using Arg = Int;
  static uint32_t Hash(Int key) { return HashInteger(static_cast<int64_t>(key)); }
  static bool Equal(Int stored, Int key) { return stored == key; }
  static void Assign(Int& stored, Int key) { stored = key; }
};

// A walk position for the GetStartPosition/GetNextAssoc style of walking:
// zero once the walk is over.
using MapPosition = size_t;

template <class Key, class Value, class Traits>
class HashMap {
 public:
  using KeyArg = typename Traits::Arg;

  explicit HashMap(uint32_t hashSize = 17) : size_(hashSize ? hashSize : 1) {}

  HashMap(const HashMap& other) { CopyFrom(other); }
  HashMap& operator=(const HashMap& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  // A map moved from is empty and keeps its bucket count.
  HashMap(HashMap&& other) noexcept { MoveFrom(other); }
  HashMap& operator=(HashMap&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
  }

  // Sets the bucket count. Entries already held are placed again (their map
  // order changes with the new count). The bucket array is allocated now or,
  // when `allocNow` is false, at the first insert.
  void InitHashTable(uint32_t hashSize, bool allocNow = true) {
    if (count_ == 0) {
      size_ = hashSize ? hashSize : 1;
      heads_.clear();
      if (allocNow) heads_.assign(size_, kNone);
      return;
    }
    std::vector<uint32_t> order;
    order.reserve(count_);
    for (auto it = begin(); it != end(); ++it) order.push_back(it.index_);
    size_ = hashSize ? hashSize : 1;
    heads_.assign(size_, kNone);
    // Re-linking in reverse keeps entries that share a bucket in the order
    // they had.
    for (auto i = order.rbegin(); i != order.rend(); ++i) {
      Node& n = NodeAt(*i);
      uint32_t& head = heads_[n.hash % size_];
      n.next = head;
      head = *i;
    }
  }
  uint32_t GetHashTableSize() const { return size_; }

  // For a map that gains one entry per folder (or row) and whose size is
  // not known beforehand: once the entries outnumber the buckets, the bucket
  // count becomes twice the entries, so that chains stay short however large
  // the map grows and every entry is placed again a bounded number of times.
  // The map order changes when it grows: only for maps walked in no
  // particular order, and never during a walk.
  void GrowWhenFull() {
    if (count_ > size_) InitHashTable(count_ * 2 + 1);
  }

  int GetCount() const { return static_cast<int>(count_); }
  int GetSize() const { return static_cast<int>(count_); }
  bool IsEmpty() const { return count_ == 0; }

  bool Lookup(KeyArg key, Value& value) const {
    const Value* found = Find(key);
    if (!found) return false;
    value = *found;
    return true;
  }
  // The stored value, or null when the key is absent.
  Value* Find(KeyArg key) {
    uint32_t i = IndexOf(key, Traits::Hash(key));
    return i == kNone ? nullptr : &NodeAt(i).value;
  }
  const Value* Find(KeyArg key) const {
    uint32_t i = IndexOf(key, Traits::Hash(key));
    return i == kNone ? nullptr : &NodeAt(i).value;
  }
  bool Contains(KeyArg key) const { return IndexOf(key, Traits::Hash(key)) != kNone; }

  void SetAt(KeyArg key, const Value& value) { (*this)[key] = value; }
  void SetAt(KeyArg key, Value&& value) { (*this)[key] = std::move(value); }

  // The value of `key`, added as Value{} when absent.
  Value& operator[](KeyArg key) {
    const uint32_t h = Traits::Hash(key);
    uint32_t i = IndexOf(key, h);
    if (i == kNone) i = Insert(key, h);
    return NodeAt(i).value;
  }

  bool RemoveKey(KeyArg key) {
    if (heads_.empty()) return false;
    const uint32_t h = Traits::Hash(key);
    uint32_t* link = &heads_[h % size_];
    while (*link != kNone) {
      const uint32_t i = *link;
      Node& n = NodeAt(i);
      if (n.hash == h && Traits::Equal(n.key, key)) {
        *link = n.next;  // n.next stays, so a walk standing on n can go on
        n.key = Key{};
        n.value = Value{};
        free_.push_back(i);
        --count_;
        return true;
      }
      link = &n.next;
    }
    return false;
  }

  // Empties the map; the bucket count stays.
  void RemoveAll() {
    blocks_.clear();
    free_.clear();
    used_ = 0;
    count_ = 0;
    if (!heads_.empty()) heads_.assign(size_, kNone);
  }

  template <bool Const>
  class Walker {
    using Map = std::conditional_t<Const, const HashMap, HashMap>;
    using ValueRef = std::conditional_t<Const, const Value&, Value&>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = std::pair<const Key&, ValueRef>;
    using reference = value_type;
    struct Arrow {
      value_type pair;
      const value_type* operator->() const { return &pair; }
    };
    using pointer = Arrow;

    Walker() = default;
    Walker(Map* map, uint32_t index) : map_(map), index_(index) {}
    template <bool C = Const, class = std::enable_if_t<C>>
    Walker(const Walker<false>& other) : map_(other.map_), index_(other.index_) {}

    const Key& key() const { return map_->NodeAt(index_).key; }
    ValueRef value() const { return map_->NodeAt(index_).value; }
    value_type operator*() const { return {key(), value()}; }
    Arrow operator->() const { return Arrow{**this}; }

    Walker& operator++() {
      index_ = map_->After(index_);
      return *this;
    }
    Walker operator++(int) {
      Walker old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Walker& other) const { return index_ == other.index_; }

   private:
    friend class HashMap;
    template <bool>
    friend class Walker;
    Map* map_ = nullptr;
    uint32_t index_ = kNone;
  };
  using iterator = Walker<false>;
  using const_iterator = Walker<true>;

  // Walks in map order.
  iterator begin() { return iterator(this, First()); }
  iterator end() { return iterator(this, kNone); }
  const_iterator begin() const { return const_iterator(this, First()); }
  const_iterator end() const { return const_iterator(this, kNone); }

  // The classic walk:
  //   for (MapPosition pos = m.GetStartPosition(); pos;) m.GetNextAssoc(pos, k, v);
  MapPosition GetStartPosition() const { return ToPosition(First()); }
  void GetNextAssoc(MapPosition& pos, Key& key, Value& value) const {
    const uint32_t i = static_cast<uint32_t>(pos - 1);
    const Node& n = NodeAt(i);
    key = n.key;
    value = n.value;
    pos = ToPosition(After(i));
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // Block b holds kFirstBlock << b nodes, so the pool doubles as it grows
  // and a node never moves.
  static constexpr unsigned kFirstBlockShift = 4;
  static constexpr uint32_t kFirstBlock = 1u << kFirstBlockShift;

  struct Node {
    Key key{};
    Value value{};
    uint32_t hash = 0;
    uint32_t next = kNone;
  };

  static MapPosition ToPosition(uint32_t index) {
    return index == kNone ? 0 : static_cast<MapPosition>(index) + 1;
  }

  static unsigned BlockOf(uint32_t index) {
    return static_cast<unsigned>(std::bit_width((index >> kFirstBlockShift) + 1u)) - 1u;
  }
  static uint32_t BlockStart(unsigned block) { return ((1u << block) - 1u) * kFirstBlock; }

  Node& NodeAt(uint32_t index) {
    const unsigned b = BlockOf(index);
    return blocks_[b][index - BlockStart(b)];
  }
  const Node& NodeAt(uint32_t index) const {
    const unsigned b = BlockOf(index);
    return blocks_[b][index - BlockStart(b)];
  }

  uint32_t IndexOf(KeyArg key, uint32_t h) const {
    if (heads_.empty()) return kNone;
    for (uint32_t i = heads_[h % size_]; i != kNone;) {
      const Node& n = NodeAt(i);
      if (n.hash == h && Traits::Equal(n.key, key)) return i;
      i = n.next;
    }
    return kNone;
  }

  uint32_t Insert(KeyArg key, uint32_t h) {
    if (heads_.empty()) heads_.assign(size_, kNone);
    uint32_t i;
    if (!free_.empty()) {
      i = free_.back();
      free_.pop_back();
    } else {
      i = used_++;
      const unsigned b = BlockOf(i);
      if (b >= blocks_.size()) blocks_.push_back(std::make_unique<Node[]>(size_t{kFirstBlock} << b));
    }
    Node& n = NodeAt(i);
    Traits::Assign(n.key, key);
    n.hash = h;
    uint32_t& head = heads_[h % size_];
    n.next = head;
    head = i;
    ++count_;
    return i;
  }

  uint32_t FirstInBucketsFrom(uint32_t bucket) const {
    for (; bucket < heads_.size(); ++bucket) {
      if (heads_[bucket] != kNone) return heads_[bucket];
    }
    return kNone;
  }
  uint32_t First() const { return count_ ? FirstInBucketsFrom(0) : kNone; }
  uint32_t After(uint32_t index) const {
    const Node& n = NodeAt(index);
    if (n.next != kNone) return n.next;
    return FirstInBucketsFrom(n.hash % size_ + 1);
  }

  void CopyFrom(const HashMap& other) {
    size_ = other.size_;
    heads_ = other.heads_;
    free_ = other.free_;
    used_ = other.used_;
    count_ = other.count_;
    blocks_.clear();
    for (size_t b = 0; b < other.blocks_.size(); ++b) {
      const size_t n = size_t{kFirstBlock} << b;
      auto block = std::make_unique<Node[]>(n);
      for (size_t j = 0; j < n; ++j) block[j] = other.blocks_[b][j];
      blocks_.push_back(std::move(block));
    }
  }

  void MoveFrom(HashMap& other) noexcept {
    size_ = other.size_;
    heads_ = std::move(other.heads_);
    blocks_ = std::move(other.blocks_);
    free_ = std::move(other.free_);
    used_ = std::exchange(other.used_, 0);
    count_ = std::exchange(other.count_, 0);
    other.heads_.clear();
    other.blocks_.clear();
    other.free_.clear();
  }

  uint32_t size_ = 17;
  std::vector<uint32_t> heads_;  // first node of each bucket; empty until needed
  std::vector<std::unique_ptr<Node[]>> blocks_;
  std::vector<uint32_t> free_;  // removed nodes, reused first
  uint32_t used_ = 0;           // nodes handed out from the blocks so far
  uint32_t count_ = 0;
};

}  // namespace util
