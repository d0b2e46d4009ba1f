// The Paths command on a new index: listing, adding, removing, omit names,
// defaults, its refusals, and the PATHS-CHANGE message to other processes.
#include <chrono>
#include <filesystem>
#include <sstream>

#include "index/FirstUse.h"
#include "IndexDbFixture.h"
#include "index/PathDefaults.h"
#include "index/PathsCommand.h"
#include "paths/PathMgr.h"
#include "platform/Messages.h"

namespace {

using Rows = std::multiset<std::string>;

// Drives RunPathsCommand the way a command line would, against a fresh index, with a message loop
// on the bus so that each stored change can be seen to announce itself. Run clears the captured
// output and passes the arguments, the shared path manager and the program folder; in these tests
// it returns 0 on success, 1 when a request is refused and 2 for bad arguments. ChangesReceived
// drains every PATHS-CHANGE message waiting, so each count covers only the commands run since the
// last call. SetUp builds the base fixture first, and TearDown drops the loop before the base
// tears down.
class PathsCommandTest : public IndexDbTest {
 protected:
  void SetUp() override {
    IndexDbTest::SetUp();
    // The index and home folder exist only if the base setup succeeded.
    if (HasFatalFailure()) return;
    bus_ = std::make_unique<platform::MessageLoop>(true);
    // Without a listener the change counts below would always be zero.
    ASSERT_TRUE(bus_->ListensOnBus());
    dir_ = home_->Dir() + "tree/";
    // The folder is created so that listings show it as existing.
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    bus_.reset();
    IndexDbTest::TearDown();
  }
  int Run(const std::vector<std::string>& args) {
    // Cleared so out_ holds only this run's text.
    out_.str("");
    return RunPathsCommand(db_, mgr_, args, home_->Lookwise(), out_);
  }
  // The PATHS-CHANGE messages waiting; the first is waited for when
  // `expectOne`.
  int ChangesReceived(bool expectOne) {
    int n = 0;
    platform::Message msg;
    // After the first message, the wait drops to zero, so the loop only takes what is already
    // queued.
    auto wait = expectOne ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(0);
    while (bus_->GetMessage(&msg, wait)) {
      // Each message must be the registered PATHS-CHANGE message with both parameters zero.
      EXPECT_EQ(msg.id, platform::RegisterWindowMessage("5.6LOOKWISE-PATHS-CHANGE"));
      EXPECT_EQ(msg.wParam, 0);
      EXPECT_EQ(msg.lParam, 0);
      ++n;
      wait = std::chrono::milliseconds(0);
    }
    return n;
  }

  // Shared across runs; a successful command reloads its rules, which tests check through
  // DetermineOp.
  CPathMgr mgr_;
  std::ostringstream out_;
  std::unique_ptr<platform::MessageLoop> bus_;
  std::string dir_;
};

TEST_P(PathsCommandTest, AddRemoveAndExclude) {
  ASSERT_EQ(Run({"add", dir_}), 0);
  // The printed path is normalised to end in a slash, and the type follows in brackets.
  EXPECT_EQ(out_.str(), "Added " + dir_ + " (Include)\n");
  EXPECT_EQ(ChangesReceived(true), 1);
  EXPECT_EQ(mgr_.DetermineOp(dir_ + "x/"), pmIndex) << "the rules were reloaded";

  // The verb ignores case, and --exclude stores the folder with flag 0, which DetermineOp then
  // skips.
  ASSERT_EQ(Run({"ADD", dir_ + "cache", "--exclude"}), 0);
  EXPECT_EQ(out_.str(), "Added " + dir_ + "cache/ (Omit)\n");
  EXPECT_EQ(StoredPaths(), (Rows{dir_ + "|1", dir_ + "cache/|0"}));
  EXPECT_EQ(mgr_.DetermineOp(dir_ + "cache/"), pmSkip);
  EXPECT_EQ(ChangesReceived(true), 1);

  ASSERT_EQ(Run({"remove", dir_ + "cache/"}), 0);
  EXPECT_EQ(StoredPaths(), (Rows{dir_ + "|1"}));
  EXPECT_EQ(ChangesReceived(true), 1);
}

TEST_P(PathsCommandTest, RefusalsChangeNothingAndTellNobody) {
  ASSERT_EQ(Run({"add", dir_ + "Data"}), 0);
  ASSERT_EQ(ChangesReceived(true), 1);

  // A second add that differs only in case is refused with code 1.
  EXPECT_EQ(Run({"add", dir_ + "DATA/"}), 1);
  EXPECT_EQ(Run({"remove", dir_ + "other/"}), 1);
  EXPECT_EQ(Run({"unomit", "Nothing"}), 1);
  // The last index path cannot go.
  EXPECT_EQ(Run({"remove", dir_ + "data"}), 1);
  // Only two of the four refusals show a box: the duplicate and the removal of the last index
  // path.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "Your requested Path was added earlier.",
                            "At least one path must be included.  Please press [Add] or [Defaults].",
                        }));
  EXPECT_EQ(StoredPaths(), (Rows{dir_ + "Data/|1"}));
  // No refusal wrote anything, so none sent a change message.
  EXPECT_EQ(ChangesReceived(false), 0);
}

TEST_P(PathsCommandTest, BadArgumentsAreRefused) {
  // Unknown verbs, missing or blank values, extra arguments, a slash in an omit name and the
  // slash-prefixed verb form are each refused with code 2.
  const std::vector<std::vector<std::string>> cases = {
      {"bogus"},           {"add"},          {"add", "  "},          {"remove"},
      {"omit"},            {"omit", "a/b"},  {"remove", dir_, "--exclude"},
      {"add", dir_, "x"},  {"defaults", "1"}, {"/add", dir_},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(Run(args), 2) << joined;
  }
  // Nothing is written by any bad call.
  EXPECT_TRUE(StoredPaths().empty());
  EXPECT_TRUE(StoredOmits().empty());
  EXPECT_EQ(ChangesReceived(false), 0);
}

TEST_P(PathsCommandTest, OmitNamesAndDefaults) {
  util::Status stored = StoreFirstUseDefaults(db_, home_->Lookwise(), nullptr);
  ASSERT_TRUE(stored.ok()) << stored.message();
  ASSERT_EQ(Run({"add", dir_}), 0);
  // Blanks around an omit name are dropped before it is stored.
  ASSERT_EQ(Run({"omit", " Build Output "}), 0);
  EXPECT_EQ(StoredOmits().count("Build Output"), 1u);
  EXPECT_FALSE(mgr_.ContainsOmitFolder(dir_ + "build output/"));
  ASSERT_EQ(Run({"unomit", "build output"}), 0);
  // node_modules was stored by the first-use defaults, so it can be removed.
  ASSERT_EQ(Run({"unomit", "node_modules"}), 0);
  EXPECT_EQ(StoredOmits().count("node_modules"), 0u);
  // Four changes: the add, the omit and the two unomits.
  EXPECT_EQ(ChangesReceived(true), 4);

  ASSERT_EQ(Run({"defaults"}), 0);
  EXPECT_EQ(out_.str(), "Default index paths and omit folders restored\n");
  EXPECT_EQ(StoredOmits(), Rows(DefaultOmitNames().begin(), DefaultOmitNames().end()));
  Rows paths = StoredPaths();
  // Restoring the defaults removes the folder added earlier.
  EXPECT_EQ(paths.count(dir_ + "|1"), 0u) << "a folder the user added is not a default";
  EXPECT_EQ(paths.count("/|1"), 1u);
  EXPECT_EQ(ChangesReceived(true), 1);
  // Nothing changes when the lists are the defaults already.
  ASSERT_EQ(Run({"defaults"}), 0);
  EXPECT_EQ(StoredPaths(), paths);
  EXPECT_EQ(ChangesReceived(false), 0);
}

TEST_P(PathsCommandTest, ListsBothLists) {
  ASSERT_EQ(Run({"add", dir_}), 0);
  ASSERT_EQ(Run({"add", dir_ + "gone/", "--exclude"}), 0);
  ASSERT_EQ(Run({"omit", "Temp"}), 0);
  // No arguments lists both lists.
  ASSERT_EQ(Run({}), 0);
  std::string text = out_.str();
  // The listing must begin with the path header and count.
  EXPECT_EQ(text.rfind("Index paths (2):\n     ID  Type     Exists  Path\n", 0), 0u) << text;
  EXPECT_NE(text.find("  Include  1       " + dir_ + "\n"), std::string::npos) << text;
  // gone/ was never created, so its Exists column is 0.
  EXPECT_NE(text.find("  Omit     0       " + dir_ + "gone/\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Omit folders (1):\n     ID  Name\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Temp\n"), std::string::npos) << text;
  // Both paths share a prefix, and the shorter one comes first.
  EXPECT_LT(text.find(dir_ + "\n"), text.find(dir_ + "gone/")) << "sorted by path";
}

LW_BOTH_ENGINES(PathsCommandTest);

TEST(NormaliseIndexPath, MakesAbsoluteFoldersEndingInSlash) {
  std::string cwd = std::filesystem::current_path().string();
  // Relative input is resolved against the working directory, dot parts and doubled slashes are
  // removed, and a slash is appended; for example /a/./b/../C becomes /a/C/.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b", "/a/b/"},         {"/a/b/", "/a/b/"},     {"/a/./b/../C", "/a/C/"},
      {"/", "/"},                {"//x//y", "/x/y/"},    {"d", cwd + "/d/"},
      {"", ""},                  {"/a b/it's/", "/a b/it's/"},
      // Blanks at either end are part of a name.
      {"/data/foo ", "/data/foo /"}, {"/data/ x/", "/data/ x/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(NormaliseIndexPath(in), want) << in;
}

}  // namespace
