// The file steps of the updater: a private folder, and a file moved over
// another on one file system and across two.
#include "platform/FileOps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/Files.h"
#include "common/TempDir.h"

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(FileOps, PrivateFolderIsMadeAndKeptPrivate) {
  testfiles::TempDir dir;
  util::Status made = platform::EnsurePrivateFolder(dir.Path("a/b/Downloads/"));
  ASSERT_TRUE(made.ok()) << made.message();
  EXPECT_EQ(ModeOf(dir.Path("a/b/Downloads")), 0700u);
  // A folder that others can read is closed again.
  chmod(dir.Path("a/b/Downloads").c_str(), 0755);
  made = platform::EnsurePrivateFolder(dir.Path("a/b/Downloads/"));
  ASSERT_TRUE(made.ok()) << made.message();
  EXPECT_EQ(ModeOf(dir.Path("a/b/Downloads")), 0700u);
  // A link put in its place is not followed.
  std::filesystem::create_directories(dir.Path("elsewhere"));
  std::filesystem::create_directory_symlink(dir.Path("elsewhere"), dir.Path("link"));
  made = platform::EnsurePrivateFolder(dir.Path("link/"));
  EXPECT_FALSE(made.ok());
  EXPECT_NE(made.message().find("is not a folder of this user"), std::string::npos) << made.message();
}

TEST(FileOps, MoveReplacesTheFileAndKeepsItsMode) {
  testfiles::TempDir dir;
  // Within one file system, and (where /dev/shm is another) across two.
  std::vector<std::string> sources{dir.Path("new")};
  struct stat a, b;
  if (stat("/dev/shm", &b) == 0 && stat(dir.Path("").c_str(), &a) == 0 && a.st_dev != b.st_dev && access("/dev/shm", W_OK) == 0)
    sources.push_back("/dev/shm/lookwise-file-ops-test-" + std::to_string(getpid()));
  for (const std::string& from : sources) {
    SCOPED_TRACE(from);
    testfiles::WriteFile(from, "the new program");
    chmod(from.c_str(), 0755);
    const std::string to = dir.Path("Patchrunner");
    testfiles::WriteFile(to, "the old program");
    EXPECT_EQ(platform::MoveFileReplacing(from, to), 0);
    EXPECT_EQ(testfiles::ReadFile(to), "the new program");
    EXPECT_EQ(ModeOf(to), 0755u);
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_FALSE(std::filesystem::exists(to + ".new"));
  }
  EXPECT_EQ(platform::MoveFileReplacing(dir.Path("missing"), dir.Path("Patchrunner")), ENOENT);
}

}  // namespace
