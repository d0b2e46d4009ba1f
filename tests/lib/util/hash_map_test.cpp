// The named maps: lookups, map order, stability of values while the map
// changes, and agreement with a reference map under random edits.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "util/Maps.h"

namespace {

// Collects keys in the order the map's own iteration yields them, for comparison with exact lists.
std::vector<std::string> KeysInWalkOrder(const CMapStrToInt& map) {
  std::vector<std::string> keys;
  for (auto [key, value] : map) keys.push_back(key);
  return keys;
}

// Each row follows hash = hash * 33 + char, starting from 0. A byte read as a signed char
// subtracts, so "\xff" is 0 - 1 wrapped to 0xFFFFFFFF, and "\xe9" adds -23.
TEST(HashText, TimesThirtyThreeOverSignedBytes) {
  EXPECT_EQ(util::HashText(""), 0u);
  EXPECT_EQ(util::HashText("a"), 97u);
  EXPECT_EQ(util::HashText("ab"), 97u * 33u + 98u);
  // Bytes above 0x7F count as negative chars.
  EXPECT_EQ(util::HashText("\xff"), 0xFFFFFFFFu);
  EXPECT_EQ(util::HashText("a\xe9"), 97u * 33u - 23u);
}

// Key 1 gives 16807 and key 2 gives twice that. 127773 × 16807 = 2147480811, still below 2^31 - 1.
// 2^32 + 1 hashes like 1 because only the low 32 bits are used.
TEST(HashInteger, ParkMillerStepOnLow32Bits) {
  struct Case {
    int64_t key;
    uint32_t hash;
  };
  const Case cases[] = {
      {0, 0u},
      {1, 16807u},
      {2, 33614u},
      {127773, 2147480811u},   // quotient 1, remainder 0: negative, wrapped
      {-1, 2147466840u},
      {(int64_t{1} << 32) + 1, 16807u},  // high bits do not take part
  };
  for (const Case& c : cases) EXPECT_EQ(util::HashInteger(c.key), c.hash) << c.key;
}

TEST(CMapStrToInt, LookupSetRemoveAreCaseSensitive) {
  // The argument is the bucket count. SetAt on an existing key replaces its value, so keys that
  // differ only in case give a count of 2.
  CMapStrToInt map(47);
  map.SetAt("Word", 1);
  map.SetAt("word", 2);
  map.SetAt("word", 3);  // replaces
  EXPECT_EQ(map.GetCount(), 2);

  int value = -1;
  EXPECT_TRUE(map.Lookup("Word", value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(map.Lookup("word", value));
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(map.Lookup("WORD", value));
  EXPECT_EQ(value, 3) << "a miss leaves the out value alone";
  EXPECT_FALSE(map.Lookup("wor", value));
  EXPECT_FALSE(map.Lookup("", value));

  map.SetAt("", 9);  // the empty text is a key like any other
  EXPECT_EQ(*map.Find(""), 9);

  EXPECT_TRUE(map.RemoveKey("Word"));
  // A second removal of the same key reports false. The count stays 2 because the empty key was
  // added.
  EXPECT_FALSE(map.RemoveKey("Word"));
  EXPECT_FALSE(map.Contains("Word"));
  EXPECT_TRUE(map.Contains("word"));
  EXPECT_EQ(map.GetCount(), 2);

  // operator[] creates a missing key with 0 and returns its value for in-place changes, so the two
  // additions give 21.
  map["count"] += 20;
  map["count"] += 1;
  EXPECT_EQ(*map.Find("count"), 21);
}

TEST(CMapStrToInt, KeysWithEmbeddedZeroAreWholeKeys) {
  CMapStrToInt map(17);
  // The string_view carries length 3, so the zero byte is part of the key and the prefix "a" is a
  // different key.
  map.SetAt(std::string_view("a\0b", 3), 1);
  EXPECT_FALSE(map.Contains("a"));
  EXPECT_TRUE(map.Contains(std::string_view("a\0b", 3)));
}

TEST(CMapStrToInt, WalksBucketByBucketNewestFirst) {
  // With 7 buckets: "b" -> 98 % 7 = 0, "ab" -> 3299 % 7 = 2, "a" -> 97 % 7 = 6.
  CMapStrToInt map(7);
  map.SetAt("a", 1);
  map.SetAt("ab", 2);
  map.SetAt("b", 3);
  EXPECT_EQ(KeysInWalkOrder(map), (std::vector<std::string>{"b", "ab", "a"}));

  // Entries sharing a bucket: the last added comes first.
  CMapStrToInt one(1);
  for (const char* k : {"x", "y", "z"}) one.SetAt(k, 0);
  EXPECT_EQ(KeysInWalkOrder(one), (std::vector<std::string>{"z", "y", "x"}));
  one.SetAt("y", 5);  // replacing a value does not move the entry
  EXPECT_EQ(KeysInWalkOrder(one), (std::vector<std::string>{"z", "y", "x"}));
}

TEST(CMapStrToInt, ClassicWalkMatchesRangeWalk) {
  CMapStrToInt map(13);
  for (int i = 0; i < 50; ++i) map.SetAt("k" + std::to_string(i), i);
  std::vector<std::pair<std::string, int>> classic, ranged;
  std::string key;
  int value = 0;
  // GetNextAssoc fills key and value and advances pos, which becomes 0 after the last entry. This
  // classic walk must give the same pairs in the same order as the iterator walk.
  for (util::MapPosition pos = map.GetStartPosition(); pos;) {
    map.GetNextAssoc(pos, key, value);
    classic.emplace_back(key, value);
  }
  for (auto it = map.begin(); it != map.end(); ++it) ranged.emplace_back(it.key(), it.value());
  EXPECT_EQ(classic.size(), 50u);
  EXPECT_EQ(classic, ranged);

  CMapStrToInt empty;
  // An empty map starts at position 0, so a classic loop runs no times.
  EXPECT_EQ(empty.GetStartPosition(), 0u);
  EXPECT_TRUE(empty.begin() == empty.end());
}

TEST(CMapStrToInt, ValuesStayPutWhileTheMapGrows) {
  CMapStrToInt map(3);
  map.SetAt("first", 7);
  int* first = map.Find("first");
  // The key reference comes from the first entry in walk order, which must be "first" because it
  // is the only entry so far.
  const std::string* firstKey = &map.begin().key();
  // There are 5000 inserts into 3 buckets, and afterwards the same pointers must still reach the
  // value and the key.
  for (int i = 0; i < 5000; ++i) map.SetAt("w" + std::to_string(i), i);
  EXPECT_EQ(first, map.Find("first"));
  EXPECT_EQ(*first, 7);
  EXPECT_EQ(*firstKey, "first");
  EXPECT_EQ(map.GetCount(), 5001);
}

TEST(CMapStrToInt, RemovingTheVisitedEntryDuringAWalk) {
  CMapStrToInt map(5);
  for (int i = 0; i < 40; ++i) map.SetAt("k" + std::to_string(i), i);
  int visited = 0;
  for (auto it = map.begin(); it != map.end(); ++it) {
    ++visited;
    // Removing the entry the iterator is on must not stop the walk: all 40 entries are visited and
    // the 20 even values go.
    if (it.value() % 2 == 0) map.RemoveKey(it.key());
  }
  EXPECT_EQ(visited, 40);
  EXPECT_EQ(map.GetCount(), 20);
  for (auto [key, value] : map) EXPECT_EQ(value % 2, 1) << key;
}

TEST(CMapStrToInt, AddingDuringAWalkKeepsEveryOldEntry) {
  // What the word writer does: zero an entry and add to its cleaned form.
  CMapStrToInt map(11);
  for (int i = 0; i < 30; ++i) map.SetAt("Word" + std::to_string(i), 1);
  std::map<std::string, int> seen;
  // value is bound to the stored value, so setting it to 0 writes into the map. If the walk
  // reaches an added lower-case key, the case-sensitive starts_with skips it.
  for (auto [key, value] : map) {
    ++seen[key];
    if (key.starts_with("Word")) {
      std::string lower = "word" + key.substr(4);
      map[lower] += value;
      value = 0;
    }
  }
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(seen["Word" + std::to_string(i)], 1);
    EXPECT_EQ(*map.Find("Word" + std::to_string(i)), 0);
    EXPECT_EQ(*map.Find("word" + std::to_string(i)), 1);
  }
}

TEST(CMapStrToInt, InitHashTableKeepsEntriesAndRemoveAllKeepsSize) {
  CMapStrToInt map(3);
  for (int i = 0; i < 100; ++i) map.SetAt(std::to_string(i), i);
  // InitHashTable on a filled map changes it to 977 buckets and keeps all 100 entries findable.
  map.InitHashTable(977);
  EXPECT_EQ(map.GetHashTableSize(), 977u);
  EXPECT_EQ(map.GetCount(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(*map.Find(std::to_string(i)), i);

  // RemoveAll drops the entries but keeps the 977 buckets, and the map stays usable.
  map.RemoveAll();
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(map.GetHashTableSize(), 977u);
  EXPECT_FALSE(map.Contains("5"));
  map.SetAt("5", 50);
  EXPECT_EQ(map.GetCount(), 1);
  EXPECT_EQ(KeysInWalkOrder(map), (std::vector<std::string>{"5"}));
}

// A map fed one entry at a time, as the walk's folder maps are, keeps no
// more entries than buckets and loses nothing when it is placed again.
TEST(CMapStrToInt, GrowWhenFullKeepsChainsShortAndEntriesWhole) {
  CMapStrToInt map(11);
  for (int i = 0; i < 5000; ++i) {
    map.SetAt("/tree/g" + std::to_string(i % 7) + "/f" + std::to_string(i) + "/", i);
    // After each insert, the bucket count must be at least the entry count. The later bound of
    // under 20000 buckets for 5000 entries shows that growth follows the entries.
    map.GrowWhenFull();
    ASSERT_LE(static_cast<uint32_t>(map.GetCount()), map.GetHashTableSize()) << i;
  }
  EXPECT_LT(map.GetHashTableSize(), 4u * 5000u) << "grows with the entries, not beyond";
  for (int i = 0; i < 5000; ++i) {
    const int* found = map.Find("/tree/g" + std::to_string(i % 7) + "/f" + std::to_string(i) + "/");
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i);
  }
  int walked = 0;
  for (auto entry : map) {
    (void)entry;
    ++walked;
  }
  EXPECT_EQ(walked, 5000);

  const uint32_t size = map.GetHashTableSize();
  map.RemoveKey("/tree/g0/f0/");
  map.GrowWhenFull();
  EXPECT_EQ(map.GetHashTableSize(), size) << "a map that is not full stays as it is";
}

TEST(CMapStrToInt, CopyIsIndependentAndWalksAlike) {
  CMapStrToInt map(7);
  for (int i = 0; i < 30; ++i) map.SetAt("k" + std::to_string(i), i);
  map.RemoveKey("k3");
  // The copy keeps the removal of k3 and the same walk order, and later writes to the copy must
  // not reach the original.
  CMapStrToInt copy = map;
  EXPECT_EQ(KeysInWalkOrder(copy), KeysInWalkOrder(map));
  copy.SetAt("k0", 100);
  copy.SetAt("new", 1);
  EXPECT_EQ(*map.Find("k0"), 0);
  EXPECT_FALSE(map.Contains("new"));
}

TEST(CMapStrToInt, MovedFromMapIsEmptyAndUsable) {
  CMapStrToInt map(7);
  for (int i = 0; i < 40; ++i) map.SetAt("k" + std::to_string(i), i);
  // The move takes all 40 entries; the source must end empty and still accept new entries.
  CMapStrToInt taken = std::move(map);
  EXPECT_EQ(taken.GetCount(), 40);
  EXPECT_EQ(*taken.Find("k39"), 39);
  EXPECT_EQ(map.GetCount(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(map.begin() == map.end());
  map.SetAt("again", 1);
  EXPECT_EQ(KeysInWalkOrder(map), (std::vector<std::string>{"again"}));
}

TEST(CMapStrToInt, AgreesWithAReferenceMapUnderRandomEdits) {
  // A fixed seed makes the run repeatable. Keys are drawn from 300 names, so sets, replacements
  // and removals of the same key happen often.
  std::mt19937 rng(12345);
  CMapStrToInt map(31);
  std::map<std::string, int> model;
  for (int step = 0; step < 20000; ++step) {
    std::string key = "w" + std::to_string(rng() % 300);
    // Cases 0 and 1 both set, so half the steps insert or replace. A quarter remove and compare
    // the result with the model's erase. The rest clear both maps only on the rare steps divisible
    // by 997.
    switch (rng() % 4) {
      case 0:
      case 1: {
        int v = static_cast<int>(rng() % 1000);
        map.SetAt(key, v);
        model[key] = v;
        break;
      }
      case 2:
        EXPECT_EQ(map.RemoveKey(key), model.erase(key) == 1);
        break;
      case 3:
        if (step % 997 == 0) {
          map.RemoveAll();
          model.clear();
        }
        break;
    }
  }
  ASSERT_EQ(map.GetCount(), static_cast<int>(model.size()));
  std::map<std::string, int> walked;
  // emplace fails on a key already in walked, so this catches an entry yielded twice; the final
  // compare catches lost or stale entries.
  for (auto [key, value] : map) EXPECT_TRUE(walked.emplace(key, value).second) << "twice: " << key;
  EXPECT_EQ(walked, model);
}

TEST(CMapIntMaps, KeysAndValues) {
  CMapIntToInt ids(1997);
  // Keys from -5 to 4999 give 5005 entries and show that negative keys work.
  for (int i = -5; i < 5000; ++i) ids.SetAt(i, i * 2);
  int v = 0;
  EXPECT_TRUE(ids.Lookup(-5, v));
  EXPECT_EQ(v, -10);
  EXPECT_TRUE(ids.Lookup(4999, v));
  EXPECT_EQ(v, 9998);
  EXPECT_FALSE(ids.Lookup(5000, v));
  EXPECT_EQ(ids.GetCount(), 5005);

  CMapIntToStr paths(1997);
  paths.SetAt(3, "/home/me/");
  std::string path;
  EXPECT_TRUE(paths.Lookup(3, path));
  EXPECT_EQ(path, "/home/me/");
  EXPECT_FALSE(paths.Lookup(4, path));

  CMapIntToIntEx sizes(79979);
  // CMapIntToIntEx keys are 64-bit; big differs from 7 only above bit 31.
  const int64_t big = (int64_t{1} << 32) + 7;
  sizes[7] += 1;
  sizes[big] += 2;
  EXPECT_EQ(sizes.GetCount(), 2) << "keys equal in their low 32 bits stay apart";
  EXPECT_EQ(*sizes.Find(7), 1);
  EXPECT_EQ(*sizes.Find(big), 2);
}

TEST(CMapStrToIntInt, HoldsTwoInts) {
  CMapStrToIntInt stored(3203);
  // SetAt stores two ints under one key. Lookup returns them through two outputs or one pair, and
  // matching is case-sensitive.
  stored.SetAt("zebra", 21, 1004);
  int useCt = 0, wordId = 0;
  ASSERT_TRUE(stored.Lookup("zebra", useCt, wordId));
  EXPECT_EQ(useCt, 21);
  EXPECT_EQ(wordId, 1004);
  EXPECT_FALSE(stored.Lookup("Zebra", useCt, wordId));
  std::pair<int, int> both;
  ASSERT_TRUE(stored.Lookup("zebra", both));
  EXPECT_EQ(both, std::make_pair(21, 1004));
}

}  // namespace
