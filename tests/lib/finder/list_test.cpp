// The listing of the file tools: one "size>path" line per file of a tree,
// without an index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/TestDb.h"
#include "finder/FileFind.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, and binary mode writes the text byte for byte.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ListTest : public ::testing::Test {
 protected:
  // The tree holds a hidden folder, a name with a newline and a quote, an empty file and links to
  // a folder and to a file.
  void SetUp() override {
    root_ = home_.Dir() + "tree/";
    Write(root_ + "a.txt", "12345");
    Write(root_ + "sub/b.bin", std::string(3000, 'x'));
    Write(root_ + "sub/deeper/c", "");
    Write(root_ + ".dot/d.txt", "dd");
    Write(root_ + "odd\nname's.txt", "q");
    fs::create_directory_symlink(root_ + "sub", root_ + "link-to-sub");
    fs::create_symlink(root_ + "a.txt", root_ + "link-to-a");
    finder_.Settings().indexMode = 0;
  }
  std::vector<std::string> Sorted() {
    std::vector<std::string> lines = finder_.GetList();
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  testdb::TempHome home_;
  std::string root_;
  MFileFind finder_;
};

TEST_F(ListTest, EveryFileOnceWithItsSize) {
  // The root is passed without its trailing slash, yet the listed paths come out with exactly one.
  finder_.SearchPathA(root_.substr(0, root_.size() - 1));
  std::vector<std::string> expected = {
      "0>" + root_ + "sub/deeper/c",   "1>" + root_ + "odd\nname's.txt", "2>" + root_ + ".dot/d.txt",
      "3000>" + root_ + "sub/b.bin", "5>" + root_ + "a.txt",           "5>" + root_ + "link-to-a",
  };
  std::sort(expected.begin(), expected.end());
  // The link to a folder is not followed: sub's files appear once.
  EXPECT_EQ(Sorted(), expected);
  // Six files are seen: the five real ones plus the file link.
  EXPECT_EQ(finder_.Results().filesSeen, 6);
}

TEST_F(ListTest, PatternNarrowsTheFiles) {
  CFileFind_Query query;
  query.pattern = "*.txt";
  finder_.SetQuery(query);
  // The pattern matches file names in any folder, the hidden one included.
  finder_.SearchPathA(root_);
  EXPECT_EQ(Sorted(), (std::vector<std::string>{"1>" + root_ + "odd\nname's.txt", "2>" + root_ + ".dot/d.txt",
                                                "5>" + root_ + "a.txt"}));
}

TEST_F(ListTest, AMissingFolderListsNothing) {
  // A folder that does not exist is no error here: nothing is listed and no folder is kept.
  EXPECT_EQ(finder_.SearchPathA(root_ + "nothing-here/"), ffeNone);
  EXPECT_TRUE(finder_.GetList().empty());
  EXPECT_TRUE(finder_.GetKeptFolders().IsEmpty());
}

}  // namespace
