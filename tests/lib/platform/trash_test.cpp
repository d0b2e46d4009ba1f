// Moving files and folders to the freedesktop trash.
#include "platform/Trash.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/TestSupport.h"

using namespace platform;
using testsupport::ReadFile;
using testsupport::TempHome;
using testsupport::WriteFile;

namespace {

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(TrashTest, MovesAFileAndRecordsWhereItCameFrom) {
  TempHome home;
  const std::string trash = home.Path("data/Trash/");
  // The home trash sits under the data home that TempHome points at.
  EXPECT_EQ(HomeTrashFolder(), trash);
  mkdir(home.Path("docs").c_str(), 0700);
  const std::string file = home.Path("docs/budget report.pdf");
  WriteFile(file, "content");

  std::string trashedAs;
  util::Status moved = MoveToTrash(file, &trashedAs);
  ASSERT_TRUE(moved.ok()) << moved.message();
  EXPECT_FALSE(Exists(file));
  // With no clash in files/, the item keeps its own name there.
  EXPECT_EQ(trashedAs, trash + "files/budget report.pdf");
  EXPECT_EQ(ReadFile(trashedAs), "content");

  std::string info = ReadFile(trash + "info/budget report.pdf.trashinfo");
  // The info file records the original path with the space encoded as %20.
  std::string encoded = home.Path("docs/budget%20report.pdf");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + encoded + "\nDeletionDate=", 0), 0u) << info;
  // DeletionDate=YYYY-MM-DDThh:mm:ss
  size_t date = info.find("DeletionDate=") + 13;
  // The 19 characters of YYYY-MM-DDThh:mm:ss plus a newline make date + 20, so nothing follows the
  // date line.
  ASSERT_EQ(info.size(), date + 20);
  EXPECT_EQ(info[date + 4], '-');
  EXPECT_EQ(info[date + 10], 'T');
  EXPECT_EQ(info.back(), '\n');
}

TEST(TrashTest, SameNameTwiceGetsAFreshName) {
  TempHome home;
  const std::string trash = home.Path("data/Trash/");
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    WriteFile(home.Path("a.txt"), std::to_string(i));
    std::string trashedAs;
    util::Status moved = MoveToTrash(home.Path("a.txt"), &trashedAs);
    ASSERT_TRUE(moved.ok()) << moved.message();
    // trash.size() + 6 skips "files/", leaving only the name given in the trash.
    names.push_back(trashedAs.substr(trash.size() + 6));
    EXPECT_EQ(ReadFile(trashedAs), std::to_string(i));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "a.2.txt", "a.3.txt"}));
  EXPECT_TRUE(Exists(trash + "info/a.3.txt.trashinfo"));
}

TEST(TrashTest, MovesAFolderWithItsContents) {
  TempHome home;
  const std::string folder = home.Path("project/");
  mkdir(folder.c_str(), 0700);
  WriteFile(folder + "inside.txt", "x");
  std::string trashedAs;
  util::Status moved = MoveToTrash(folder, &trashedAs);
  ASSERT_TRUE(moved.ok()) << moved.message();
  EXPECT_FALSE(Exists(home.Path("project")));
  EXPECT_EQ(ReadFile(trashedAs + "/inside.txt"), "x");
  EXPECT_NE(ReadFile(home.Path("data/Trash/info/project.trashinfo")).find("Path=" + home.Path("project") + "\n"),
            std::string::npos);
}

TEST(TrashTest, OddNamesAreEncodedInThePath) {
  TempHome home;
  const std::string file = home.Path("line\nbreak%\xc3\xa9.txt");
  WriteFile(file, "x");
  std::string trashedAs;
  util::Status moved = MoveToTrash(file, &trashedAs);
  ASSERT_TRUE(moved.ok()) << moved.message();
  // The info folder is found by cutting the trashed path at "/files/". The info file name keeps
  // the raw name, newline included.
  std::string info = ReadFile(trashedAs.substr(0, trashedAs.find("/files/")) + "/info/line\nbreak%\xc3\xa9.txt.trashinfo");
  // A newline becomes %0A, % becomes %25, and each byte of the UTF-8 é becomes an uppercase %XX
  // pair.
  EXPECT_NE(info.find("Path=" + home.Path("line%0Abreak%25%C3%A9.txt") + "\n"), std::string::npos) << info;
}

TEST(TrashTest, MissingItemIsAnErrorAndLeavesNoInfoFile) {
  TempHome home;
  util::Status moved = MoveToTrash(home.Path("nothing-here"));
  EXPECT_FALSE(moved.ok());
  EXPECT_NE(moved.message().find("nothing-here"), std::string::npos);
  EXPECT_FALSE(Exists(home.Path("data/Trash/info/nothing-here.trashinfo")));
  // The root folder cannot be moved to the trash.
  EXPECT_FALSE(MoveToTrash("/").ok());
}

}  // namespace
