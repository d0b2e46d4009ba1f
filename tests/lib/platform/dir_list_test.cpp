// Folder listings (with and without the facts), FILETIME values, stats with a time-out and the mount
// table lookup.
#include "platform/DirList.h"
#include "platform/DirNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "common/TestSupport.h"

using namespace platform;
using testsupport::TempHome;
using testsupport::WriteFile;

namespace {

// Sets the access and modification times alike. AT_SYMLINK_NOFOLLOW changes a link itself rather
// than its target. The result is not checked.
void SetMtime(const std::string& path, time_t seconds, long nanoseconds) {
  timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Counts 100 ns ticks since 1601. For example, 1234567 ns / 100 = 12345 (the 67 is dropped), added
// to 132223104000000000. Any time before 1601 clamps to 0.
TEST(DirListTest, FileTimeCountsHundredsOfNanosecondsSince1601) {
  struct Case {
    int64_t seconds, nanoseconds;
    uint64_t fileTime;
  };
  const Case cases[] = {
      {0, 0, 116444736000000000ull},                    // 1970-01-01
      {1577836800, 0, 132223104000000000ull},           // 2020-01-01
      {1577836800, 1234567, 132223104000012345ull},     // below 100 ns is dropped
      {-11644473600LL, 0, 0},                           // 1601-01-01
      {-11644473601LL, 0, 0},                           // before that: 0
  };
  for (const Case& c : cases) EXPECT_EQ(FileTimeFromUnix(c.seconds, c.nanoseconds), c.fileTime) << c.seconds;
}

// Names come back in byte order, so '.' (0x2E) sorts ".hidden" first and "b.txt" before "broken".
// A name containing a newline is kept whole.
TEST(DirListTest, ListsEntriesWithTheirFacts) {
  TempHome home;
  std::string dir = home.Path("list/");
  mkdir(dir.c_str(), 0700);
  WriteFile(dir + "b.txt", "12345");
  // 500 ns is 5 ticks, hence a lastWrite ending in ...005.
  SetMtime(dir + "b.txt", 1577836800, 500);
  WriteFile(dir + ".hidden", "");
  mkdir((dir + "sub").c_str(), 0700);
  WriteFile(dir + "name with\nnewline", "x");
  symlink((dir + "sub").c_str(), (dir + "link-to-sub").c_str());
  symlink((dir + "b.txt").c_str(), (dir + "link-to-file").c_str());
  symlink((dir + "nowhere").c_str(), (dir + "broken").c_str());

  std::vector<DirEntry> entries;
  util::Status listed = ListFolder(dir, &entries);
  ASSERT_TRUE(listed.ok()) << listed.message();
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "b.txt", "broken", "link-to-file", "link-to-sub",
                                             "name with\nnewline", "sub"}));
  auto find = [&](const std::string& name) {
    return *std::find_if(entries.begin(), entries.end(), [&](const DirEntry& e) { return e.name == name; });
  };
  DirEntry file = find("b.txt");
  EXPECT_FALSE(file.isFolder);
  EXPECT_FALSE(file.hidden);
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.lastWrite, 132223104000000005ull);
  // Hidden is judged by the leading dot.
  EXPECT_TRUE(find(".hidden").hidden);
  EXPECT_TRUE(find("sub").isFolder);
  EXPECT_EQ(find("sub").size, 0u);
  // A link reports isSymlink together with its target's kind, size and time. A broken link reports
  // neither folder nor size.
  DirEntry linkedFolder = find("link-to-sub");
  EXPECT_TRUE(linkedFolder.isSymlink);
  EXPECT_TRUE(linkedFolder.isFolder);
  DirEntry linkedFile = find("link-to-file");
  EXPECT_TRUE(linkedFile.isSymlink);
  EXPECT_EQ(linkedFile.size, 5u);
  EXPECT_EQ(linkedFile.lastWrite, file.lastWrite);
  DirEntry broken = find("broken");
  EXPECT_TRUE(broken.isSymlink);
  EXPECT_FALSE(broken.isFolder);
  EXPECT_EQ(broken.size, 0u);
}

// A missing folder and a plain file named with a trailing slash both fail. The message names the
// path, and an output vector that was not empty is cleared.
TEST(DirListTest, UnreadableFolderGivesAnError) {
  TempHome home;
  WriteFile(home.Path("plain"), "not a folder");
  for (const std::string& path : {home.Path("missing/"), home.Path("plain/")}) {
    std::vector<DirEntry> entries = {DirEntry{}};
    util::Status listed = ListFolder(path, &entries);
    EXPECT_FALSE(listed.ok());
    EXPECT_NE(listed.message().find(path), std::string::npos) << listed.message();
    EXPECT_TRUE(entries.empty());
  }
}

// The names-only listing must match the full one in order and in every kind flag, with size and
// lastWrite left at 0.
TEST(DirListTest, NameListingHasTheKindsOfTheFullListingButNoFacts) {
  TempHome home;
  std::string dir = home.Path("names/");
  mkdir(dir.c_str(), 0700);
  WriteFile(dir + "b.txt", "12345");
  WriteFile(dir + ".hidden", "");
  mkdir((dir + "sub").c_str(), 0700);
  symlink((dir + "sub").c_str(), (dir + "link-to-sub").c_str());
  symlink((dir + "b.txt").c_str(), (dir + "link-to-file").c_str());
  symlink((dir + "nowhere").c_str(), (dir + "broken").c_str());

  std::vector<DirEntry> full, names;
  util::Status listed = ListFolder(dir, &full);
  ASSERT_TRUE(listed.ok()) << listed.message();
  listed = ListFolderNames(dir, &names);
  ASSERT_TRUE(listed.ok()) << listed.message();
  ASSERT_EQ(names.size(), full.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].name, full[i].name);
    EXPECT_EQ(names[i].isFolder, full[i].isFolder) << names[i].name;
    EXPECT_EQ(names[i].isSymlink, full[i].isSymlink) << names[i].name;
    EXPECT_EQ(names[i].hidden, full[i].hidden) << names[i].name;
    EXPECT_EQ(names[i].size, 0u) << names[i].name;
    EXPECT_EQ(names[i].lastWrite, 0u) << names[i].name;
  }

  // Filled beforehand so the test can see that a failed call clears it.
  names = {DirEntry{}};
  listed = ListFolderNames(home.Path("missing/"), &names);
  EXPECT_FALSE(listed.ok());
  EXPECT_NE(listed.message().find(home.Path("missing/")), std::string::npos) << listed.message();
  EXPECT_TRUE(names.empty());
}

// The returned name drops the trailing slash ("run/" gives "run"). A path that does not exist
// returns false.
TEST(DirListTest, StatWithTimeoutAnswersForLocalPaths) {
  TempHome home;
  WriteFile(home.Path("f"), "abc");
  DirEntry info;
  ASSERT_TRUE(StatWithTimeout(home.Path("f"), 10000, &info));
  EXPECT_EQ(info.name, "f");
  EXPECT_EQ(info.size, 3u);
  ASSERT_TRUE(StatWithTimeout(home.Path("run/"), 10000, &info));
  EXPECT_TRUE(info.isFolder);
  EXPECT_EQ(info.name, "run");
  EXPECT_FALSE(StatWithTimeout(home.Path("none"), 10000, &info));
}

// Among the table's mount points that prefix the path at a component boundary, the longest wins,
// so "/mnt/sharex" falls to "/". Octal escapes such as \040 decode to a space, and the garbage
// line is ignored.
TEST(DirListTest, FindMountTakesTheDeepestMountHoldingThePath) {
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 22 0:40 / /mnt/share rw,relatime shared:5 - nfs4 server:/export rw,vers=4.2\n"
      "31 22 0:41 / /mnt/share2 rw - cifs //host/s rw\n"
      "32 30 0:42 / /mnt/share/local rw - tmpfs tmpfs rw\n"
      "33 22 0:43 / /media/My\\040Disk rw - fuse.sshfs me@host: rw\n"
      "garbage line\n";
  struct Case {
    const char* path;
    const char* mountPoint;
    const char* fsType;
    bool network;
  };
  const Case cases[] = {
      {"/home/me/doc.txt", "/", "ext4", false},
      {"/mnt/share", "/mnt/share", "nfs4", true},
      {"/mnt/share/a/b", "/mnt/share", "nfs4", true},
      {"/mnt/share2/x", "/mnt/share2", "cifs", true},       // not under /mnt/share
      {"/mnt/sharex", "/", "ext4", false},
      {"/mnt/share/local/f", "/mnt/share/local", "tmpfs", false},
      {"/media/My Disk/f", "/media/My Disk", "fuse.sshfs", true},
  };
  for (const Case& c : cases) {
    MountEntry mount;
    ASSERT_TRUE(FindMount(c.path, mountinfo, &mount)) << c.path;
    EXPECT_EQ(mount.mountPoint, c.mountPoint) << c.path;
    EXPECT_EQ(mount.fsType, c.fsType) << c.path;
    // By type: nfs4, cifs and fuse.sshfs count as network, while ext4 and tmpfs do not.
    EXPECT_EQ(IsNetworkFileSystem(mount.fsType), c.network) << c.path;
  }
  MountEntry mount;
  // A relative path and an empty table both give no match.
  EXPECT_FALSE(FindMount("relative/path", mountinfo, &mount));
  EXPECT_FALSE(FindMount("/x", "", &mount));
}

// Checks the live mount table, expecting the test home and "/" to be local.
TEST(DirListTest, LocalFoldersAreNotNetworkMounts) {
  TempHome home;
  EXPECT_FALSE(IsNetworkMount(home.Root()));
  EXPECT_FALSE(IsNetworkMount("/"));
}

}  // namespace
