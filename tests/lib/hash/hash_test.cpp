// The checksum engine against the published test vectors (RFC 1319, 1320,
// 1321, FIPS 180, the GOST R 34.11-94 test parameter set, the CRC-32 check
// value), on texts and on files, with its read plans, formats and cancel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/TempDir.h"
#include "hash/Crc32Static.h"
#include "hash/Hash.h"

namespace {

using namespace hash;

// An algorithm id, a SHA-2 strength (0 leaves the default), the input text, and the expected
// digest as lowercase hex.
struct Vector {
  int algorithm;
  int bits;
  std::string text;
  std::string hex;
};

const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string kDigits80 = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
const std::string kFips2 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// Every entry is hashed both as a string and as a file, through both paths, so all four results
// must equal the hex given here.
const Vector kVectors[] = {
    // RFC 1319
    {haMD2, 0, "", "8350e5a3e24c153df2275c9f80692773"},
    {haMD2, 0, "a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
    {haMD2, 0, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
    {haMD2, 0, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
    {haMD2, 0, "abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
    {haMD2, 0, kAlnum, "da33def2a42df13975352846c30338cd"},
    {haMD2, 0, kDigits80, "d5976f79d83d3a0dc9806c3c66f3efd8"},
    // RFC 1320
    {haMD4, 0, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {haMD4, 0, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
    {haMD4, 0, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
    {haMD4, 0, "message digest", "d9130a8164549fe818874806e1c7014b"},
    {haMD4, 0, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
    {haMD4, 0, kAlnum, "043f8582f241db351ce627e153e7f0e4"},
    {haMD4, 0, kDigits80, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    // RFC 1321
    {haMD5, 0, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {haMD5, 0, "a", "0cc175b9c0f1b6a831c399e269772661"},
    {haMD5, 0, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {haMD5, 0, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {haMD5, 0, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {haMD5, 0, kAlnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
    {haMD5, 0, kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},
    // FIPS 180
    {haSHA1, 0, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {haSHA1, 0, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {haSHA1, 0, kFips2, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {haSHA2, 256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {haSHA2, 256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {haSHA2, 256, kFips2, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {haSHA2, 384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {haSHA2, 512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
     "0e2a9ac94fa54ca49f"},
    // GOST R 34.11-94, test parameter set (the standard's own examples)
    {haGOST, 0, "", "ce85b99cc46752fffee35cab9a7b0278abb4c2d2055cff685af4912c49490f8d"},
    {haGOST, 0, "This is message, length=32 bytes",
     "b1c466d37519b82e8319819ff32595e047a28cb6f83eff1c6916a815a637fffa"},
    {haGOST, 0, "Suppose the original message has length = 50 bytes",
     "471aba57a60a770d3a76130635c1fbea4ef14de51f78b4ae57dd893b62f55208"},
    // CRC-32 check value
    {haCRC32, 0, "123456789", "cbf43926"},
    {haCRC32, 0, "", "00000000"},
};

// Operation 1 hashes the string set by SetHashString. The strength is applied only when bits is
// non-zero, and no cancel flag is passed.
std::string HashText(const Vector& v, bool useSystem) {
  CHash h;
  h.SetHashAlgorithm(v.algorithm);
  if (v.bits) h.SetSHA2Strength(v.bits);
  h.SetHashOperation(1);
  h.SetHashString(v.text);
  return h.DoHash(useSystem, false, nullptr);
}

// Same as HashText, but operation 2 hashes the contents of the file at path.
std::string HashFile(const Vector& v, const std::string& path, bool useSystem) {
  CHash h;
  h.SetHashAlgorithm(v.algorithm);
  if (v.bits) h.SetSHA2Strength(v.bits);
  h.SetHashOperation(2);
  h.SetHashFile(path);
  return h.DoHash(useSystem, false, nullptr);
}

TEST(HashTest, PublishedVectorsOnTextsAndFilesByBothPaths) {
  testfiles::TempDir dir;
  for (const Vector& v : kVectors) {
    // Every vector rewrites the same file name, so each file hash reads only the current vector's
    // text.
    const std::string path = dir.Write("v.bin", v.text);
    for (bool useSystem : {false, true}) {
      SCOPED_TRACE(CHash::GetHashAlgorithmName(v.algorithm, v.bits) + " of \"" + v.text + "\"" +
                   (useSystem ? " (system)" : " (own)"));
      EXPECT_EQ(HashText(v, useSystem), v.hex);
      EXPECT_EQ(HashFile(v, path, useSystem), v.hex);
    }
  }
}

TEST(HashTest, FileLargerThanOneReadMatchesTheTextHash) {
  // Crosses the read chunk and the 4096-byte blocks at odd places.
  std::string text;
  // Appending multiples of 7919 gives entries of uneven length. The text ends just past two read
  // chunks plus 4097 bytes, so chunk and block boundaries fall mid-entry.
  for (int i = 0; text.size() < CHash::kReadChunk * 2 + 4097; ++i) text += std::to_string(i * 7919) + ",";
  testfiles::TempDir dir;
  const std::string path = dir.Write("big.txt", text);
  // Loops over the algorithm ids from haCRC32 through haSHA2 as a contiguous range; bits 512 is
  // set on every algorithm.
  for (int algorithm = haCRC32; algorithm <= haSHA2; ++algorithm) {
    Vector v{algorithm, 512, text, ""};
    SCOPED_TRACE(algorithm);
    const std::string fromText = HashText(v, false);
    ASSERT_FALSE(fromText.empty());
    EXPECT_EQ(HashFile(v, path, false), fromText);
    EXPECT_EQ(HashFile(v, path, true), fromText);
  }
}

TEST(HashTest, CrcTableAgreesWithTheLibraryAndKeepsLeadingZeros) {
  // Spot-checks two entries of the static table used by the own CRC-32 path.
  EXPECT_EQ(CCrc32Static::s_arrdwCrc32Table[1], 0x77073096u);
  EXPECT_EQ(CCrc32Static::s_arrdwCrc32Table[255], 0x2D02EF8Du);
  // A text whose CRC begins with a zero digit: the file form writes all eight.
  testfiles::TempDir dir;
  for (int i = 0; i < 400; ++i) {
    std::string text = "x" + std::to_string(i);
    uint32_t crc = 0;
    CCrc32Static::StringCrc32(text, crc);
    // Skips any CRC of 0x10000000 or more, whose eight-digit hex form cannot start with 0. The
    // first text that qualifies is checked, and the test returns.
    if (crc >= 0x10000000u) continue;
    Vector v{haCRC32, 0, text, ""};
    const std::string hex = HashFile(v, dir.Write("c.txt", text), false);
    char expected[9];
    // %08x pads with leading zeros to eight digits, which is the form the file hash must match.
    std::snprintf(expected, sizeof expected, "%08x", crc);
    EXPECT_EQ(hex, expected);
    EXPECT_EQ(hex[0], '0');
    return;
  }
  FAIL() << "no text with a leading zero digit found";
}

TEST(HashTest, FormatsAndNames) {
  // Formats 0 and 1 keep the hex as it is, 2 adds a space after each byte, 3 uppercases, and 4
  // does both.
  EXPECT_EQ(CHash::ApplyFormat("0a1b2c", 0), "0a1b2c");
  EXPECT_EQ(CHash::ApplyFormat("0a1b2c", 1), "0a1b2c");
  EXPECT_EQ(CHash::ApplyFormat("0a1b2c", 2), "0a 1b 2c ");
  EXPECT_EQ(CHash::ApplyFormat("0a1b2c", 3), "0A1B2C");
  EXPECT_EQ(CHash::ApplyFormat("0a1b2c", 4), "0A 1B 2C ");

  CHash h;
  h.SetHashAlgorithm(haMD5);
  h.SetHashOperation(1);
  h.SetHashString("abc");
  h.SetHashFormat(4);
  EXPECT_EQ(h.DoHash(false, false, nullptr), "90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72 ");

  const char* names[] = {"CRC32 Checksum", "GOST Checksum", "MD2 Checksum", "MD4 Checksum",
                         "MD5 Checksum",   "SHA1 Checksum", "SHA2-256 Checksum"};
  // Ids 1 to 7 map in order to the names listed; for id 7, a strength of 384 or 512 changes the
  // name, and unknown ids give "Unknown_" followed by the number.
  for (int id = 1; id <= 7; ++id) EXPECT_EQ(CHash::GetHashAlgorithmName(id), names[id - 1]);
  EXPECT_EQ(CHash::GetHashAlgorithmName(7, 384), "SHA2-384 Checksum");
  EXPECT_EQ(CHash::GetHashAlgorithmName(7, 512), "SHA2-512 Checksum");
  EXPECT_EQ(CHash::GetHashAlgorithmName(9), "Unknown_9");
  EXPECT_EQ(CHash::GetHashAlgorithmName(0), "Unknown_0");

  h.SetSHA2Strength(384);
  h.SetSHA2Strength(300);  // not a strength: ignored
  EXPECT_EQ(h.GetSHA2Strength(), 384);
  h.SetHashAlgorithm(42);
  // An unknown algorithm gives an empty checksum, while Compute reports the failure with a
  // non-empty status message.
  EXPECT_EQ(h.DoHash(false, false, nullptr), "");
  EXPECT_FALSE(h.Compute(false, false).status().message().empty());
}

TEST(HashTest, ReadPlanLimitsTheBytesAndIgnoresBadPlans) {
  testfiles::TempDir dir;
  const std::string head(341, 'h');
  const std::string a = dir.Write("a", head + "first tail");
  const std::string b = dir.Write("b", head + "another, longer tail");
  CHash h;
  h.SetHashAlgorithm(haMD4);
  // Both files share their first 341 bytes, so a plan of one 341-byte block hashes them the same,
  // and that hash equals the string hash of the head alone.
  h.SetRead_Custom(1, 341);
  h.SetHashFile(a);
  const std::string quickA = h.DoHash(true, false, nullptr);
  h.SetHashFile(b);
  EXPECT_EQ(h.DoHash(false, false, nullptr), quickA);
  Vector headOnly{haMD4, 0, head, ""};
  EXPECT_EQ(quickA, HashText(headOnly, false));

  // Ignored plans leave the 1 x 341 plan in place.
  h.SetRead_Custom(0, 100);
  h.SetRead_Custom(1, 5000);
  h.SetRead_Custom(-3, 10);
  EXPECT_EQ(h.GetReadBlockCount(), 1);
  EXPECT_EQ(h.GetReadBlockSize(), 341);
  EXPECT_EQ(h.DoHash(false, false, nullptr), quickA);

  // Several blocks: 3 x 100 bytes are the first 300.
  h.SetRead_Custom(3, 100);
  EXPECT_EQ(h.DoHash(false, false, nullptr), HashText(Vector{haMD4, 0, head.substr(0, 300), ""}, false));

  h.SetRead_Default();
  // The default plan is a count of -1 with 4096-byte blocks; it reads past the shared head, so the
  // hash differs from quickA.
  EXPECT_EQ(h.GetReadBlockCount(), -1);
  EXPECT_EQ(h.GetReadBlockSize(), 4096);
  EXPECT_NE(h.DoHash(false, false, nullptr), quickA);
}

TEST(HashTest, MissingAndUnreadableFilesGiveAnEmptyChecksum) {
  testfiles::TempDir dir;
  CHash h;
  h.SetHashAlgorithm(haSHA1);
  h.SetHashFile(dir.Path("none"));
  EXPECT_EQ(h.DoHash(false, false, nullptr), "");
  // The empty checksum from DoHash hides the cause, but Compute's status message names the failed
  // open.
  EXPECT_NE(h.Compute(false, false).status().message().find("Error opening file"), std::string::npos);
  // A folder opens but cannot be read.
  h.SetHashFile(dir.Path(""));
  EXPECT_EQ(h.DoHash(false, false, nullptr), "");
  // Root is not bound by file permission bits, so the unreadable-file case is only run for other
  // users.
  if (geteuid() != 0) {
    const std::string locked = dir.Write("locked", "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    h.SetHashFile(locked);
    EXPECT_EQ(h.DoHash(false, false, nullptr), "");
  }
}

TEST(HashTest, CancelStopsTheReadingWithAnEmptyChecksum) {
  testfiles::TempDir dir;
  const std::string path = dir.Write("big", std::string(CHash::kReadChunk * 3, 'z'));
  CHash h;
  h.SetHashAlgorithm(haSHA2);
  h.SetHashFile(path);
  int reads = 0;
  // The cancel check is called once per read and returns true on the second call, so reading stops
  // early with an empty result and the flag set.
  h.SetCancelCheck([&] { return ++reads == 2; });
  bool canceled = false;
  EXPECT_EQ(h.DoHash(false, false, &canceled), "");
  EXPECT_TRUE(canceled);
  EXPECT_EQ(reads, 2);
  // The counter is reset so the check fires again on Compute's second read; a cancel carries an
  // empty status message.
  reads = 0;
  EXPECT_EQ(h.Compute(false, false).status().message(), "");

  h.SetCancelCheck(nullptr);
  // Without a cancel check the whole file is hashed; SHA-2 at its default strength gives 32 bytes,
  // which is 64 hex characters.
  EXPECT_EQ(h.DoHash(false, false, &canceled).size(), 64u);
  EXPECT_FALSE(canceled);
}

// A sparse file just over 4 GiB: sizes and offsets past 32 bits.
TEST(HashTest, SparseFileOverFourGigabytes) {
  testfiles::TempDir dir;
  const std::string path = dir.Path("sparse");
  {
    std::ofstream out(path, std::ios::binary);
    // Seeking to 4294967296 and writing four bytes makes a 4294967300-byte file. The gap reads
    // back as zero bytes, so the digest covers 2^32 zeros followed by "tail".
    out.seekp(4294967296LL);
    out << "tail";
  }
  ASSERT_EQ(std::filesystem::file_size(path), 4294967300ULL);
  CHash h;
  h.SetHashAlgorithm(haMD5);
  h.SetHashFile(path);
  EXPECT_EQ(h.DoHash(false, false, nullptr), "4a1ae8314d38811a82aa7766b3fe9c20");
}

}  // namespace
