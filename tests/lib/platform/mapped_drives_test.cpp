// Network mounts from a mountinfo table, and local folders that always
// answer.
#include "platform/MappedDrives.h"

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/DirList.h"

using namespace platform;
using testsupport::TempHome;

namespace {

// Lines follow the mountinfo layout: ids, device, root, mount point, options, "-", file system
// type, source. "\040" encodes a space; the blank and broken lines must be dropped.
const char* const kMountInfo =
    "20 1 0:19 / /sys rw,nosuid - sysfs sysfs rw\n"
    "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 22 0:40 / /mnt/nas rw,relatime - nfs4 server:/export rw,vers=4.2\n"
    "32 30 8:17 / /mnt/nas/local rw - ext4 /dev/sdb1 rw\n"
    "33 22 0:41 / /media/My\\040Share rw - cifs //host/share rw\n"
    "34 22 0:42 / /home/me/remote rw - fuse.sshfs me@box:/ rw\n"
    "\n"
    "broken-line\n";

TEST(MappedDrivesTest, ParsesTableAndFindsTheHoldingNetworkMount) {
  // Entries keep table order, so index 1 is the root line and index 4 the share with the space.
  const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
  ASSERT_EQ(mounts.size(), 6u);
  EXPECT_EQ(mounts[1].mountPoint, "/");
  EXPECT_EQ(mounts[4].mountPoint, "/media/My Share");
  EXPECT_EQ(mounts[4].source, "//host/share");

  struct Case {
    const char* path;
    const char* mount;  // null: not on a network mount
  };
  const Case cases[] = {
      {"/home/me/doc/", nullptr},
      {"/mnt/nas/", "/mnt/nas"},
      {"/mnt/nas", "/mnt/nas"},
      {"/mnt/nas/photos/2024/", "/mnt/nas"},
      {"/mnt/nas/local/x/", nullptr},  // a local disk mounted inside the share
      {"/mnt/nasty/", nullptr},        // a prefix of the text is not a parent
      {"/media/My Share/a/", "/media/My Share"},
      {"/home/me/remote/src/", "/home/me/remote"},
      {"/", nullptr},
  };
  for (const Case& c : cases) {
    MountEntry found;
    // The deepest mount that is a whole-component parent of the path wins: "/mnt/nas/local/x/"
    // finds the ext4 mount, not the nfs4 one.
    const bool network = FindMount(c.path, kMountInfo, &found) && IsNetworkFileSystem(found.fsType);
    if (c.mount) {
      ASSERT_TRUE(network) << c.path;
      EXPECT_EQ(found.mountPoint, c.mount) << c.path;
    } else {
      EXPECT_FALSE(network) << c.path;
    }
  }
  // The network entries are nfs4, cifs and fuse.sshfs.
  EXPECT_EQ(NetworkMounts(kMountInfo).size(), 3u);
}

TEST(MappedDrivesTest, LocalFoldersAreNeverOffline) {
  TempHome tmp;
  EXPECT_TRUE(AnswersWithin(tmp.Root(), 5000));
  // A missing path is still an answer within the limit, so it does not count as offline.
  EXPECT_TRUE(AnswersWithin(tmp.Path("missing/"), 5000)) << "an answer, even a no, is an answer";
  std::string text = "stale";
  EXPECT_FALSE(MappedDrive_IsOffline(tmp.Root(), text));
  // The output text is cleared when the folder is not offline.
  EXPECT_EQ(text, "");
}

}  // namespace
