// The duplicate finder's stages on real folder trees: which files are
// checksummed, which fall apart, how groups are ordered and named, what is
// left out and reported, cancel, and the byte comparison.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "common/TestDb.h"
#include "hash/Hash.h"
#include "tools/DlgToolFindDups.h"
#include "tools/FindDups.h"

namespace fs = std::filesystem;

namespace {

// Deterministic test bytes: the same seed always gives the same content. Each char is the low byte
// of one mt19937 draw, so zero bytes and other odd bytes occur.
std::string Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Reads a whole file in binary mode, so the content can be compared byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Computes the MD4 of bytes held in memory with the same hash class. A group's checksum must equal
// this.
std::string Md4(const std::string& bytes) {
  CHash h;
  h.SetHashAlgorithm(hash::haMD4);
  h.SetHashOperation(1);
  h.SetHashString(bytes);
  return h.DoHash(false, false, nullptr);
}

// Options that name only the folder to search.
FindDupsOptions Folder(const std::string& folder) {
  FindDupsOptions o;
  o.folder = folder;
  return o;
}

class FindDupsTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = home_.Dir() + "tree/"; fs::create_directories(root_); }
  std::string Write(const std::string& rel, const std::string& bytes) {
    const std::string path = root_ + rel;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A default-constructed options value has an empty folder, which is replaced by the test tree.
  FindDupsResult Run(FindDupsOptions options = {}) {
    if (options.folder.empty()) options.folder = root_;
    return finder_.Run(options);
  }

  testdb::TempHome home_;
  std::string root_;
  CFindDups finder_;
};

// SizeBucket(value, modulus) is checked on its arithmetic alone, with no files involved.
TEST_F(FindDupsTest, SizeBucketIsTheParkMillerStep) {
  // A value of 1 times the multiplier 16807 is 16807, which is already below the modulus.
  EXPECT_EQ(CFindDups::SizeBucket(1, 2147483647u), 16807u);
  // 16807 × 127773 = 2147480811, which is below 2^31 − 1. That product is the expected result,
  // reached here through the split arithmetic.
  EXPECT_EQ(CFindDups::SizeBucket(127773, 2147483647u), 2147480811u);  // 16807*0 - 2836*1 + (2^31 - 1)
  // Zero stays zero whatever the modulus.
  EXPECT_EQ(CFindDups::SizeBucket(0, 977), 0u);
  // Only the low 32 bits of the size count.
  EXPECT_EQ(CFindDups::SizeBucket((int64_t{1} << 32) + 12345, 40009), CFindDups::SizeBucket(12345, 40009));
}

// Flipping byte 0 changes the first block. The two same-size files each get one quick checksum,
// and neither is read in full.
TEST_F(FindDupsTest, DifferentFirstBlockIsNeverChecksummedInFull) {
  std::string a = Random(5000, 1), b = a;
  b[0] ^= 1;
  Write("a.bin", a);
  Write("b.bin", b);
  FindDupsResult r = Run();
  EXPECT_EQ(r.end, eFindDupsEnd::kNoDuplicates);
  EXPECT_EQ(r.message, "Congratulations, No Duplicate Files!");
  EXPECT_EQ(r.quickChecksums, 2);
  EXPECT_EQ(r.fullChecksums, 0);
  // The "no duplicates" ending plays Clunk.wav. The group ending and the too-few-files ending play
  // Click.wav.
  EXPECT_EQ(r.sound, "Clunk.wav");
}

TEST_F(FindDupsTest, SameFirstBlockDifferentTailFallsApart) {
  // Byte 4000 lies past the 341-byte first block, so the quick checksums match and both files need
  // a full checksum.
  std::string a = Random(5000, 2), b = a;
  b[4000] ^= 1;
  Write("a.bin", a);
  Write("sub/b.bin", b);
  Write("lonely", Random(77, 3));  // a size of its own: not even its first block is read
  FindDupsResult r = Run();
  EXPECT_EQ(r.end, eFindDupsEnd::kNoDuplicates);
  EXPECT_EQ(r.quickChecksums, 2);
  // Both full checksums were taken, and then the two files fell apart.
  EXPECT_EQ(r.fullChecksums, 2);
  EXPECT_TRUE(r.groups.empty());
}

TEST_F(FindDupsTest, GroupsSortBySizeTimesCountAndShowTheirRows) {
  // Sizes are 10 KB and 14 KB. Three copies of the smaller file waste more than two copies of the
  // larger.
  const std::string ten = Random(10 * 1024, 4), fourteen = Random(14 * 1024, 5);
  Write("f14/a.dat", fourteen);
  Write("f14/b/a.dat", fourteen);
  Write("f10/x.bin", ten);
  Write("f10/y/x.bin", ten);
  Write("f10/z/renamed.bin", ten);
  Write("small1", "same");
  Write("small2", "same");

  CDlgToolFindDups dlg;
  // Runs through the dialog, so the tree control is filled as well. The result reference belongs
  // to dlg.
  const FindDupsResult& r = dlg.Run(Folder(root_), finder_);
  ASSERT_EQ(r.end, eFindDupsEnd::kGroups);
  ASSERT_EQ(r.groups.size(), 3u);
  // 3 x 10 KB = 30 KB ahead of 2 x 14 KB = 28 KB; the 4-byte pair last.
  EXPECT_EQ(r.groups[0].size, 10 * 1024);
  EXPECT_EQ(r.groups[1].size, 14 * 1024);
  EXPECT_EQ(r.groups[2].size, 4);
  EXPECT_EQ(r.groups[0].checksum, Md4(ten));
  // Small files are read whole by the quick pass: no second read.
  EXPECT_EQ(r.fullChecksums, 5);
  // Wasted space per group is size × (count − 1): 10 KB × 2 + 14 KB × 1 + 4 × 1.
  EXPECT_EQ(r.wastedBytes, 20 * 1024 + 14 * 1024 + 4);
  EXPECT_EQ(r.sound, "Click.wav");

  CTreeListCtrl& tree = dlg.Tree();
  HTREEITEM g = tree.GetRootItem();
  // The row's name column shows the first copy's name, padded with 24 spaces and followed by the
  // marker. The copies are named x.bin and renamed.bin.
  EXPECT_EQ(tree.GetItemText(g, 0), "x.bin" + std::string(24, ' ') + "---Multiple Names---");
  // Sizes are shown with a leading space and two decimals. Column 3 is the wasted space: 2 × 10
  // KB.
  EXPECT_EQ(tree.GetItemText(g, 1), " 10.00 KB");
  EXPECT_EQ(tree.GetItemText(g, 2), "3");
  EXPECT_EQ(tree.GetItemText(g, 3), " 20.00 KB");
  EXPECT_EQ(tree.GetItemText(g, 4), Md4(ten));
  // The first group is selected and expanded, so its copies show.
  EXPECT_EQ(tree.GetSelectedItem(), g);
  EXPECT_TRUE(g->IsExpanded());
  std::vector<std::string> copies;
  // The order of the copy rows is not fixed, so the paths are sorted before comparing.
  for (HTREEITEM c = tree.GetChildItem(g); c; c = tree.GetNextSiblingItem(c)) copies.push_back(c->GetText(0));
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::string>{root_ + "f10/x.bin", root_ + "f10/y/x.bin", root_ + "f10/z/renamed.bin"}));
  // Copies with one name show no marker.
  EXPECT_EQ(tree.GetItemText(tree.GetNextSiblingItem(g), 0), "a.dat");

  // The status reports the compare method, the seconds taken and a rate.
  EXPECT_EQ(r.status.rfind("MD4 Checksum Compared ", 0), 0u) << r.status;
  EXPECT_NE(r.status.find(" seconds at a rate of "), std::string::npos);
  EXPECT_NE(r.status.find(" per second."), std::string::npos);
}

// A single file cannot have a duplicate, so the run stops before any checksum stage.
TEST_F(FindDupsTest, PathsThatCannotBeSearched) {
  Write("only-one.txt", "x");
  bool checksummed = false;
  // The hook is called with each stage number. Stage 2 or later is taken here to mean checksumming
  // began.
  finder_.SetStageHook([&](int stage) { checksummed |= stage >= 2; });
  FindDupsResult r = Run();
  EXPECT_EQ(r.end, eFindDupsEnd::kTooFewFiles);
  EXPECT_EQ(r.message, "Path Contains No Duplicates.");
  EXPECT_FALSE(checksummed);
  EXPECT_EQ(r.quickChecksums, 0);
  EXPECT_EQ(r.sound, "Click.wav");

  // A missing folder ends as kBadPath, and the message includes the full path.
  r = Run(Folder(root_ + "missing"));
  EXPECT_EQ(r.end, eFindDupsEnd::kBadPath);
  EXPECT_EQ(r.message, "Path was not found: " + root_ + "missing");
  // A fresh finder with no folder asks for one to be chosen.
  CFindDups none;
  FindDupsOptions empty;
  EXPECT_EQ(none.Run(empty).message, "Specify a path with the [...] button");
}

// The hard link and the file symlink reach a's content but are not copies. The folder symlink is
// not followed, so sub/c.bin is seen once.
TEST_F(FindDupsTest, HardLinksAndLinksAreOneFileAndFolderLinksAreNotFollowed) {
  const std::string a = Write("a.bin", Random(3000, 6));
  fs::create_hard_link(a, root_ + "hard.bin");
  fs::create_symlink(a, root_ + "soft.bin");
  Write("sub/c.bin", Random(3000, 7));
  fs::create_directory_symlink(root_ + "sub", root_ + "sub-link");
  FindDupsResult r = Run();
  // If a group wrongly forms, its first path is printed to show which file caused it.
  EXPECT_EQ(r.end, eFindDupsEnd::kNoDuplicates) << (r.groups.empty() ? "" : r.groups[0].paths[0]);
  // Two entries end up in the hard-link list.
  EXPECT_EQ(r.hardLinks.size(), 2u);
  EXPECT_NE(r.report.find("Hard Links (one file under several names, not duplicates)\r\n"), std::string::npos);

  // A real copy beside them still makes one group of two.
  Write("copy.bin", ReadAll(a));
  // The copy is a separate file with the same bytes, and it groups with a alone.
  r = Run();
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(r.groups[0].paths.size(), 2u);
}

TEST_F(FindDupsTest, SystemHiddenAndProgramFilesAreLeftOutAndReported) {
  // All eight files get the same content, so only the skip rules keep them out of a group.
  const std::string body = Random(2000, 8);
  Write("keep1", body);
  Write("keep2", body);
  Write(".hidden-file", body);
  Write(".git/objects/ab/blob", body);
  Write(".git/HEAD2", body);
  Write("Sys/x", body);
  Write("sys2/y", body);
  Write("prog/z", body);
  FindDupsOptions o;
  o.folder = root_;
  o.skipSystem = true;
  o.skipPrograms = true;
  // The configured folders end in a slash, as they appear in the report.
  o.systemFolders = {root_ + "Sys/", root_ + "sys2/"};
  o.programFolders = {root_ + "prog/"};
  FindDupsResult r = Run(o);
  ASSERT_EQ(r.groups.size(), 1u);
  std::vector<std::string> paths = r.groups[0].paths;
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{root_ + "keep1", root_ + "keep2"}));
  // Only .hidden-file counts as an ignored file. The .git contents show up as ignored system
  // folders instead.
  EXPECT_EQ(r.hiddenIgnored, 1);
  // All eight files are listed, including those left out.
  EXPECT_EQ(r.filesListed, 8);

  // The report uses CRLF line ends, and each section after the first starts with a line of 62
  // stars.
  const std::string stars = std::string(62, '*') + "\r\n";
  const std::string expected =
      "Ignored Files (SYSTEM or HIDDEN) Count=1\r\n\r\n"
      "Other Ignored Files (SYSTEM or HIDDEN)\r\n  " + root_ + ".hidden-file\r\n\r\n" +
      stars + "Ignored System Folders\r\n  " + root_ + ".git/\r\n  " + root_ + ".git/objects/ab/\r\n  " + root_ +
      "Sys/\r\n  " + root_ + "sys2/\r\nIgnored System Folders Count=4\r\n\r\n" +
      stars + "Ignored Program Folders\r\n  " + root_ + "prog/\r\nIgnored Program Folders Count=1\r\n\r\n";
  EXPECT_EQ(r.report, expected);

  // Without the options every copy counts.
  r = Run();
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(r.groups[0].paths.size(), 8u);
}

TEST_F(FindDupsTest, UnreadableFilesLandInTheLockedList) {
  const std::string body = Random(6000, 9);
  Write("a", body);
  Write("b", body);
  Write("c", body);
  const std::string gone = Write("d", body);
  const std::string vanishLater = Write("e", body);
  // Permissions do not stop root from reading, so file c is made unreadable and expected in the
  // locked list only for other users.
  if (geteuid() != 0) fs::permissions(root_ + "c", fs::perms::none);
  finder_.SetStageHook([&](int stage) {
    if (stage == 2) fs::remove(gone);         // cannot be opened for its first block
    if (stage == 3) fs::remove(vanishLater);  // cannot be opened for the whole file
  });
  FindDupsResult r = Run();
  ASSERT_EQ(r.groups.size(), 1u);
  // Locked paths are listed in the order they failed. c fails at once, d when its first block is
  // read, and e when it is read whole.
  std::vector<std::string> expectedLocked = {gone, vanishLater};
  if (geteuid() != 0) expectedLocked.insert(expectedLocked.begin(), root_ + "c");
  EXPECT_EQ(r.locked, expectedLocked);
  // Locked files leave the group: 2 copies stay as non-root, 3 as root.
  EXPECT_EQ(r.groups[0].paths.size(), 5 - expectedLocked.size());
  // The report's locked section begins with the first locked path.
  EXPECT_NE(r.report.find("Locked files (Could not open)\r\n  " + expectedLocked.front() + "\r\n"), std::string::npos);
}

TEST_F(FindDupsTest, CancelAtEveryStageStopsTheRun) {
  const std::string body = Random(9000, 10);
  for (int i = 0; i < 4; ++i) Write("copy" + std::to_string(i), body);
  // Cancelling is tried once from each of stages 2, 3 and 4.
  for (int stage = 2; stage <= 4; ++stage) {
    SCOPED_TRACE(stage);
    bool cancel = false;
    CFindDups finder;
    // The flag turns true once the hook reaches the chosen stage, and from then on the cancel
    // check reports true.
    finder.SetStageHook([&](int s) { cancel = s >= stage; });
    finder.SetCancelCheck([&] { return cancel; });
    CDlgToolFindDups dlg;
    const FindDupsResult& r = dlg.Run(Folder(root_), finder);
    EXPECT_EQ(r.end, eFindDupsEnd::kCanceled);
    EXPECT_TRUE(r.groups.empty());
    // After a cancel the tree holds only the single "Canceled by user" row.
    EXPECT_EQ(dlg.Tree().GetItemText(dlg.Tree().GetRootItem()), "Canceled by user");
    EXPECT_EQ(dlg.Tree().GetCount(), 1);
    // A cancel plays the same sound as the "no duplicates" ending.
    EXPECT_EQ(r.sound, "Clunk.wav");
    if (stage == 3) {
      EXPECT_LE(r.fullChecksums, 1);  // stopped within the first file
    }
  }
}

TEST_F(FindDupsTest, ByteComparisonGivesByteIdenticalGroups) {
  // Same size and same first 341 bytes: one quick-map key, different files.
  std::string base = Random(8192, 11);
  std::string v1 = base, v2 = base;
  // v1 differs in the middle, and v2 only in its very last byte (index 8191).
  v1[5000] ^= 1;
  v2[8191] ^= 1;
  Write("base1", base);
  Write("d/base2", base);
  Write("v1", v1);
  Write("d/v1-copy", v1);
  Write("v2", v2);  // alone
  const std::string big = Random(100000, 12);
  Write("big1", big);
  Write("big2", big);
  // Two empty files are listed separately under compare-bytes and do not form a group.
  Write("empty1", "");
  Write("empty2", "");

  FindDupsOptions o;
  o.folder = root_;
  o.compareBytes = true;
  FindDupsResult r = Run(o);
  ASSERT_EQ(r.end, eFindDupsEnd::kGroups);
  ASSERT_EQ(r.groups.size(), 3u);
  EXPECT_EQ(r.groups[0].size, 100000);  // most wasted first
  for (const FindDupsGroup& g : r.groups) {
    ASSERT_EQ(g.paths.size(), 2u);
    EXPECT_EQ(ReadAll(g.paths[0]), ReadAll(g.paths[1])) << g.paths[0] << " " << g.paths[1];
    // Under byte comparison no checksum is taken, so the checksum field stays empty.
    EXPECT_EQ(g.checksum, "");
  }
  // The empty files are counted and reported on their own.
  EXPECT_EQ(r.emptyFiles.size(), 2u);
  EXPECT_NE(r.report.find("Empty Ignored Files\r\n"), std::string::npos);
  EXPECT_NE(r.report.find("Empty Files Count=2\r\n\r\n"), std::string::npos);
  EXPECT_EQ(r.status.rfind("Binary Compared ", 0), 0u) << r.status;

  // The checksum run finds the same groups (and the empty pair besides).
  auto sets = [](const std::vector<FindDupsGroup>& groups) {
    std::set<std::vector<std::string>> out;
    for (const FindDupsGroup& g : groups) {
      if (g.size == 0) continue;
      auto paths = g.paths;
      std::sort(paths.begin(), paths.end());
      out.insert(paths);
    }
    return out;
  };
  FindDupsResult byChecksum = Run();
  // The checksum run groups the empty pair too, last because it wastes 0 bytes.
  ASSERT_EQ(byChecksum.groups.size(), 4u);
  EXPECT_EQ(byChecksum.groups.back().size, 0);
  EXPECT_EQ(sets(r.groups), sets(byChecksum.groups));
}

}  // namespace
