// The program's named maps. Each is a util::HashMap (util/HashMap.h): the
// caller picks the bucket count, text keys hash as h = h * 33 + byte and
// compare case-sensitively, and a walk visits entries in map order.
//
//   CMapStrToInt     text -> int     (words, extensions, paths, key sets)
//   CMapIntToInt     int  -> int     (ids, row numbers)
//   CMapIntToStr     int  -> text    (PathID -> path)
//   CMapStrToIntInt  text -> two ints (word -> (UseCt, WordID))
//   CMapIntToIntEx   64-bit -> 64-bit (file sizes -> counts)
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "util/HashMap.h"

class CMapStrToInt : public util::HashMap<std::string, int, util::TextKey> {
 public:
  using HashMap::HashMap;
};

class CMapIntToInt : public util::HashMap<int, int, util::IntegerKey<int>> {
 public:
  using HashMap::HashMap;
};

class CMapIntToStr : public util::HashMap<int, std::string, util::IntegerKey<int>> {
 public:
  using HashMap::HashMap;
};

// The value is a pair: first and second as the caller defines them (the
// indexer keeps (UseCt, WordID)).
class CMapStrToIntInt : public util::HashMap<std::string, std::pair<int, int>, util::TextKey> {
 public:
  using HashMap::HashMap;
  using HashMap::Lookup;
  using HashMap::SetAt;

  void SetAt(std::string_view key, int first, int second) { (*this)[key] = {first, second}; }
  bool Lookup(std::string_view key, int& first, int& second) const {
    const std::pair<int, int>* found = Find(key);
    if (!found) return false;
    first = found->first;
    second = found->second;
    return true;
  }
};

class CMapIntToIntEx : public util::HashMap<int64_t, int64_t, util::IntegerKey<int64_t>> {
 public:
  using HashMap::HashMap;
};
