// The Paths role of the real program, run as a process on a fresh data
// folder: the first start stores the default lists, each change is saved
// and announced to the other processes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/RunProgram.h"
#include "common/TestDb.h"
#include "platform/Messages.h"

namespace {

using testprog::Outcome;

class PathsProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = home_.Dir() + "tree/";
    std::filesystem::create_directories(dir_);
  }
  // Each call runs the real program as a separate process, with the temporary home as its data
  // folder, and returns its exit code and captured output and error text.
  Outcome Start(const std::vector<std::string>& args) { return testprog::RunLookwise(args, home_.Dir()); }
  // Takes only the next message on the bus, waiting up to 30 seconds. That message must be the
  // registered paths-change message with both parameters zero, so any other message arriving first
  // fails the check.
  void ExpectPathsChange(platform::MessageLoop& bus) {
    platform::Message msg;
    ASSERT_TRUE(bus.GetMessage(&msg, std::chrono::seconds(30)));
    EXPECT_EQ(msg.id, platform::RegisterWindowMessage("5.6LOOKWISE-PATHS-CHANGE"));
    EXPECT_EQ(msg.wParam, 0);
    EXPECT_EQ(msg.lParam, 0);
  }

  testdb::TempHome home_;
  std::string dir_;
};

TEST_F(PathsProcess, FirstStartListsTheDefaults) {
  // With no action, "/Paths" prints the lists. On the fresh home of each test, this first start
  // stores the defaults before listing them.
  Outcome run = Start({"/Paths"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // rfind with position 0 can only match at the start, so this checks that the output begins with
  // the header.
  EXPECT_EQ(run.out.rfind("Index paths (", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("  Include  1       /\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Omit     1       /proc/\n"), std::string::npos) << run.out;
  // The program's own data folder is among the default omitted folders.
  EXPECT_NE(run.out.find("  Omit     1       " + home_.Lookwise() + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  node_modules\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Application Data\n"), std::string::npos) << run.out;
}

TEST_F(PathsProcess, EditsAreSavedAndAnnounced) {
  // The listener starts before the first Start, so no announcement can be sent before anyone is
  // listening.
  platform::MessageLoop bus(true);
  ASSERT_TRUE(bus.ListensOnBus());

  Outcome run = Start({"/Paths", "add", dir_ + "Docs"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Added " + dir_ + "Docs/ (Include)\n");
  ExpectPathsChange(bus);

  run = Start({"/Paths", "add", dir_ + "Docs/old", "--exclude"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectPathsChange(bus);
  // "omit" takes a plain name, not a path.
  run = Start({"/Paths", "omit", "Scratch Files"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectPathsChange(bus);

  run = Start({"/Paths"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  Include  0       " + dir_ + "Docs/\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Omit     0       " + dir_ + "Docs/old/\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Scratch Files\n"), std::string::npos) << run.out;

  // Added earlier, in another letter case: refused, nothing announced.
  run = Start({"/Paths", "add", dir_ + "DOCS/"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Your requested Path was added earlier."), std::string::npos) << run.err;

  run = Start({"/Paths", "remove", dir_ + "Docs/old/"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectPathsChange(bus);
  // The name is given in lower case yet removes "Scratch Files": names are matched without regard
  // to letter case.
  run = Start({"/Paths", "unomit", "scratch files"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectPathsChange(bus);
  run = Start({"/Paths", "defaults"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectPathsChange(bus);

  run = Start({"/Paths"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find(dir_), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Scratch Files"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Include  1       /\n"), std::string::npos) << run.out;
  // Every change was announced once: nothing else is waiting.
  platform::Message msg;
  // A zero timeout polls the queue without waiting, so this passes only if every announcement was
  // already taken.
  EXPECT_FALSE(bus.GetMessage(&msg, std::chrono::milliseconds(0)));
}

TEST_F(PathsProcess, BadActionsShowTheUsage) {
  // An unknown action exits with 2 and prints the usage to the error text. A refused request exits
  // with 1 instead.
  Outcome run = Start({"/Paths", "bogus"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("unknown action: bogus"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Lookwise56 /Paths add FOLDER [--exclude]"), std::string::npos) << run.err;
}

}  // namespace
