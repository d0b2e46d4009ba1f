// Named locks between processes: one holder at a time, the lock dies with
// its process, and the runtime folder refuses to be shared with others.
#include "platform/NamedLock.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "platform/Folders.h"

using platform::NamedLock;
using testsupport::Child;
using testsupport::TempHome;

namespace {

const char* kIndexing = "AppExe__Lookwise 5.6-Indexing";

TEST(NamedLockTest, SecondTakeInOneProcessFails) {
  TempHome home;
  std::string error;
  auto first = NamedLock::TryTake(kIndexing, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->Name(), kIndexing);
  EXPECT_TRUE(NamedLock::IsHeld(kIndexing));
  error.clear();
  EXPECT_FALSE(NamedLock::TryTake(kIndexing, &error));
  EXPECT_EQ(error, "");  // held elsewhere is not an error
  // Other names are independent.
  EXPECT_TRUE(NamedLock::TryTake("AppExe__Lookwise 5.6__Install"));
  first.reset();
  EXPECT_FALSE(NamedLock::IsHeld(kIndexing));
  EXPECT_TRUE(NamedLock::TryTake(kIndexing));
}

TEST(NamedLockTest, HeldByAnotherProcessUntilItExits) {
  TempHome home;
  EXPECT_FALSE(NamedLock::IsHeld(kIndexing));  // never made
  Child holder([](const Child::Channel& io) {
    auto lock = NamedLock::TryTake(kIndexing);
    io.Signal(lock ? 'y' : 'n');
    io.Await();  // hold until told to end
    return 0;
  });
  ASSERT_EQ(holder.Io().Await(), 'y');
  EXPECT_TRUE(NamedLock::IsHeld(kIndexing));
  EXPECT_FALSE(NamedLock::TryTake(kIndexing));
  // Testing did not disturb the holder: still held.
  EXPECT_TRUE(NamedLock::IsHeld(kIndexing));

  holder.Io().Signal();
  ASSERT_EQ(holder.Wait(), 0);
  EXPECT_FALSE(NamedLock::IsHeld(kIndexing));
  EXPECT_TRUE(NamedLock::TryTake(kIndexing));
}

TEST(NamedLockTest, KilledHolderLeavesNothingStale) {
  TempHome home;
  Child holder([](const Child::Channel& io) {
    auto lock = NamedLock::TryTake(kIndexing);
    io.Signal(lock ? 'y' : 'n');
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(holder.Io().Await(), 'y');
  kill(holder.Pid(), SIGKILL);
  holder.Wait();
  EXPECT_TRUE(NamedLock::TryTake(kIndexing));
}

TEST(NamedLockTest, NamesWithOddCharactersGetTheirOwnLocks) {
  TempHome home;
  const std::vector<std::string> names = {"a/b", "a%2Fb", "..", "line\nbreak", "A", "a"};
  std::vector<std::unique_ptr<NamedLock>> held;
  for (const std::string& name : names) {
    std::string error;
    held.push_back(NamedLock::TryTake(name, &error));
    ASSERT_TRUE(held.back()) << name << ": " << error;
  }
  EXPECT_FALSE(NamedLock::TryTake("", nullptr));
}

TEST(NamedLockTest, RuntimeFolderIsPrivate) {
  TempHome home;
  std::string error;
  std::string folder = platform::RuntimeFolder(&error);
  ASSERT_EQ(folder, home.Path("run/Lookwise5.6/")) << error;
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Opened up to others: refused, with a reason, and no lock is made there.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(platform::RuntimeFolder(&error), "");
  EXPECT_NE(error.find("other users"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(NamedLock::TryTake(kIndexing, &error));
  EXPECT_FALSE(error.empty());
  chmod(folder.c_str(), 0700);
  EXPECT_TRUE(NamedLock::TryTake(kIndexing));
}

TEST(NamedLockTest, RuntimeFolderMustBeAFolderNotALink) {
  TempHome home;
  std::string elsewhere = home.Path("elsewhere");
  mkdir(elsewhere.c_str(), 0700);
  ASSERT_EQ(symlink(elsewhere.c_str(), home.Path("run/Lookwise5.6").c_str()), 0);
  std::string error;
  EXPECT_EQ(platform::RuntimeFolder(&error), "");
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

}  // namespace
