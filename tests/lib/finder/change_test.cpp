// Change detection and the Uri update of a changed file, without a database.
#include <gtest/gtest.h>

#include "finder/FileFind.h"
#include "util/FileTimeConvert.h"

namespace {

// Each column stores -1 once its value passes 2100000000: bytes at 2100000001, kilobytes only near
// 2 TB; 2100000000 bytes is 2050781 KB.
TEST(StoredSize, KilobytesAndTheLimitOfTheColumn) {
  struct Case {
    uint64_t bytes;
    int sizeBytes;
    int sizeKB;
  } cases[] = {
      {0, 0, 0},
      {1, 1, 0},
      {2, 2, 1},
      {1023, 1023, 1},
      {1024, 1024, 1},
      {2047, 2047, 1},
      {2048, 2048, 2},
      {2100000000ull, 2100000000, 2050781},
      {2100000001ull, -1, 2050781},
      // 5 GB: the bytes no longer fit, the kilobytes still do.
      {5368709120ull, -1, 5242880},
      {2100000001ull * 1024, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredSizeBytes(c.bytes), c.sizeBytes) << c.bytes;
    EXPECT_EQ(StoredSizeKB(c.bytes), c.sizeKB) << c.bytes;
  }
}

// Builds a row with FileID 7 and ModGen 3; the app id and word counts default to the stored row's
// values.
CFileInfo Row(int bytes, int kb, uint64_t modN, int app = 100, int sum = 10, int distinct = 4) {
  CFileInfo info;
  info.FileID = 7;
  info.SizeBytes = bytes;
  info.SizeKB = kb;
  info.ModN = modN;
  info.FtsAppID = app;
  info.IdxWords_SumCt = sum;
  info.IdxWords_Distinct = distinct;
  info.ModGen = 3;
  return info;
}

TEST(HasFileChanged, SizesAndTimeDecide) {
  const CFileInfo stored = Row(100, 1, 1000);
  // With no stored row, a file always counts as changed.
  EXPECT_TRUE(MFileFind::HasFileChanged(stored, nullptr));
  // Only SizeBytes, SizeKB and ModN decide; the app id and word counts are ignored.
  EXPECT_FALSE(MFileFind::HasFileChanged(Row(100, 1, 1000, 0, 0, 0), &stored));  // type and counts do not count here
  EXPECT_TRUE(MFileFind::HasFileChanged(Row(101, 1, 1000), &stored));
  EXPECT_TRUE(MFileFind::HasFileChanged(Row(100, 2, 1000), &stored));
  EXPECT_TRUE(MFileFind::HasFileChanged(Row(100, 1, 1001), &stored));
}

TEST(BuildChangeList, OnlyTheColumnsThatDifferAndTheNextGeneration) {
  const CFileInfo stored = Row(100, 1, 1000);
  // A touched file: only its time and generation.
  const uint64_t later = CFileTimeConvert::ToFT(1700000000);
  // ModGen always goes from 3 to 4; a new ModN also writes the Modified text made from the same
  // file time.
  EXPECT_EQ(MFileFind::BuildChangeList(Row(100, 1, later), stored),
            "Modified='" + CFileTimeConvert::FromFT(later) + "',ModN=" + std::to_string(later) + ",ModGen=4");
  // The two word counts are written together whenever either differs: here only the sum changed,
  // yet Distinct is listed too.
  EXPECT_EQ(MFileFind::BuildChangeList(Row(5000, 5, 1000, 100, 12, 4), stored),
            "SizeBytes=5000,SizeKB=5,ModGen=4,IdxWords_SumCt=12,IdxWords_Distinct=4");
  EXPECT_EQ(MFileFind::BuildChangeList(Row(100, 1, 1000, 0, 10, 3), stored),
            "ModGen=4,FtsAppID=0,IdxWords_SumCt=10,IdxWords_Distinct=3");
}

}  // namespace
