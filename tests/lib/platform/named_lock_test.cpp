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
  // Take gives a null lock with an empty message when the name is held, and a message when
  // something went wrong.
  auto taken = NamedLock::Take(kIndexing);
  ASSERT_TRUE(taken.ok() && *taken) << taken.status().message();
  std::unique_ptr<NamedLock> first = std::move(*taken);
  EXPECT_EQ(first->Name(), kIndexing);
  EXPECT_TRUE(NamedLock::IsHeld(kIndexing));
  auto again = NamedLock::Take(kIndexing);
  // The lock does not nest: a second take within the same process fails too.
  EXPECT_FALSE(*again);
  EXPECT_EQ(again.status().message(), "");  // held elsewhere is not an error
  // Other names are independent.
  EXPECT_TRUE(NamedLock::TryTake("AppExe__Lookwise 5.6__Install"));
  // Destroying the lock object releases the name.
  first.reset();
  EXPECT_FALSE(NamedLock::IsHeld(kIndexing));
  EXPECT_TRUE(NamedLock::TryTake(kIndexing));
}

TEST(NamedLockTest, HeldByAnotherProcessUntilItExits) {
  TempHome home;
  // A name never taken reads as not held.
  EXPECT_FALSE(NamedLock::IsHeld(kIndexing));  // never made
  Child holder([](const Child::Channel& io) {
    // The child reports 'y' or 'n' and keeps the lock while it waits.
    auto lock = NamedLock::TryTake(kIndexing);
    io.Signal(lock ? 'y' : 'n');
    io.Await();  // hold until told to end
    return 0;
  });
  ASSERT_EQ(holder.Io().Await(), 'y');
  EXPECT_TRUE(NamedLock::IsHeld(kIndexing));
  // A failed take from this process must leave the child's lock in place, which the next check
  // confirms.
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
    // The child never releases; after SIGKILL only its death can free the lock.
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
  // A slash, its percent encoding, "..", a line break and two cases of one letter each need their
  // own lock: all are held at once, so any two that shared a lock would fail here. The empty name
  // is refused.
  const std::vector<std::string> names = {"a/b", "a%2Fb", "..", "line\nbreak", "A", "a"};
  std::vector<std::unique_ptr<NamedLock>> held;
  for (const std::string& name : names) {
    auto lock = NamedLock::Take(name);
    held.push_back(std::move(*lock));
    ASSERT_TRUE(held.back()) << name << ": " << lock.status().message();
  }
  EXPECT_FALSE(NamedLock::TryTake(""));
}

TEST(NamedLockTest, RuntimeFolderIsPrivate) {
  TempHome home;
  auto runtime = platform::RuntimeFolder();
  std::string folder = *runtime;
  // Under TempHome the runtime folder is made at this path with mode 0700.
  ASSERT_EQ(folder, home.Path("run/Lookwise5.6/")) << runtime.status().message();
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Opened up to others: refused, with a reason, and no lock is made there.
  chmod(folder.c_str(), 0755);
  // With the folder opened to others, RuntimeFolder returns "" and names the reason, and Take
  // fails with a message, an error unlike the held case of the first test.
  runtime = platform::RuntimeFolder();
  EXPECT_EQ(*runtime, "");
  const std::string& error = runtime.status().message();
  EXPECT_NE(error.find("other users"), std::string::npos) << error;
  auto refused = NamedLock::Take(kIndexing);
  EXPECT_FALSE(*refused);
  EXPECT_FALSE(refused.status().message().empty());
  // Making the folder private again makes it usable at once.
  chmod(folder.c_str(), 0700);
  EXPECT_TRUE(NamedLock::TryTake(kIndexing));
}

TEST(NamedLockTest, RuntimeFolderMustBeAFolderNotALink) {
  TempHome home;
  std::string elsewhere = home.Path("elsewhere");
  mkdir(elsewhere.c_str(), 0700);
  // A link in place of the folder is refused even though its target is private.
  ASSERT_EQ(symlink(elsewhere.c_str(), home.Path("run/Lookwise5.6").c_str()), 0);
  auto runtime = platform::RuntimeFolder();
  EXPECT_EQ(*runtime, "");
  EXPECT_NE(runtime.status().message().find("not a folder"), std::string::npos) << runtime.status().message();
}

}  // namespace
