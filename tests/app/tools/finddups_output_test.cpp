// What the duplicate finder prints (table, tsv, json, with names that hold
// line breaks and bytes that are not UTF-8) and the prompt that moves copies
// to the trash, never a group's last copy without a second confirmation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/RunProgram.h"
#include "common/TestDb.h"
#include "platform/MessageBox.h"
#include "platform/Trash.h"
#include "tools/DlgToolFindDups.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary home with a "tree/" folder. Files are written beneath that
// folder, and RunDlg fills dlg_ from a search made by finder_.
class FindDupsOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = home_.Dir() + "tree/";
    fs::create_directories(root_);
  }
  // Writes the bytes in binary mode, so line breaks and invalid UTF-8 reach the file unchanged.
  // Missing parent folders are created first. Returns the absolute path, which the tests compare
  // with printed paths.
  std::string Write(const std::string& rel, const std::string& bytes) {
    const std::string path = root_ + rel;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Only the folder is set, so every other search option keeps its default.
  void RunDlg() {
    FindDupsOptions o;
    o.folder = root_;
    dlg_.Run(o, finder_);
  }

  // home_ is declared before root_ and is built first. SetUp can then take its folder.
  testdb::TempHome home_;
  std::string root_;
  CFindDups finder_;
  CDlgToolFindDups dlg_;
};

TEST_F(FindDupsOutputTest, OddNamesStayIntactInEveryFormat) {
  // Two files with the same 1000 bytes make one group of two copies. Its wasted space is 1000 × (2
  // − 1) = 1000 bytes.
  const std::string body(1000, 'q');
  Write("line\nbreak.txt", body);
  // The bytes 0xFF and 0xFE are never valid in UTF-8.
  Write("bad\xff\xfe.txt", body);
  RunDlg();
  ASSERT_EQ(dlg_.Result().groups.size(), 1u);

  std::ostringstream json;
  dlg_.WriteJson(json);
  const std::string j = json.str();
  // JSON writes the line break inside the name as a backslash followed by n, not as a real break.
  EXPECT_NE(j.find("line\\nbreak.txt"), std::string::npos) << j;
  EXPECT_NE(j.find("bad\xef\xbf\xbd\xef\xbf\xbd.txt"), std::string::npos) << j;  // U+FFFD for each bad byte
  // No raw invalid byte survives in the JSON text.
  EXPECT_EQ(j.find('\xff'), std::string::npos);
  EXPECT_NE(j.find("\"count\": 2"), std::string::npos);
  EXPECT_NE(j.find("\"wasted\": 1000"), std::string::npos);
  // The two copies carry different file names, so the group is marked as having several names.
  EXPECT_NE(j.find("\"multipleNames\": true"), std::string::npos);

  std::ostringstream tsv;
  dlg_.WriteTsv(tsv);
  const std::string t = tsv.str();
  // There are exactly two line breaks for two copies, so the break inside a name must have been
  // escaped.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 2);  // one line per copy
  EXPECT_NE(t.find(root_ + "line\\nbreak.txt"), std::string::npos) << t;
  // Unlike JSON, TSV escapes only the line break and writes the invalid bytes as they are.
  EXPECT_NE(t.find(root_ + "bad\xff\xfe.txt"), std::string::npos);  // bytes kept as they are

  std::ostringstream table;
  dlg_.WriteTable(table, true);
  const std::string tb = table.str();
  // The table starts with its "File" header, and the second argument is true.
  EXPECT_EQ(tb.rfind("File", 0), 0u);
  EXPECT_NE(tb.find("MD4 Checksum"), std::string::npos);
  EXPECT_NE(tb.find("---Multiple Names---"), std::string::npos);
  EXPECT_NE(tb.find("[1] "), std::string::npos);
  EXPECT_NE(tb.find("line\\nbreak.txt"), std::string::npos);
  // Like JSON, the table shows no raw 0xFF byte.
  EXPECT_EQ(tb.find('\xff'), std::string::npos);
}

TEST_F(FindDupsOutputTest, NoGroupsPrintsTheMessageRowAndAnEmptyArray) {
  // A 1-byte file and a 2-byte file share no size, so no group can form.
  Write("a", "1");
  Write("b", "22");
  RunDlg();
  std::ostringstream table, json;
  dlg_.WriteTable(table, true);
  EXPECT_NE(table.str().find("Congratulations, No Duplicate Files!"), std::string::npos);
  dlg_.WriteJson(json);
  // With no groups, JSON prints an empty array followed by one line break.
  EXPECT_EQ(json.str(), "[]\n");
}

TEST_F(FindDupsOutputTest, PromptNeverTrashesALastCopyWithoutASecondYes) {
  // Two 5000-byte files of the same letter make one group of two copies, numbered 1 and 2 in the
  // prompt.
  const std::string a = Write("a.bin", std::string(5000, 'a'));
  const std::string b = Write("b.bin", std::string(5000, 'a'));
  RunDlg();
  ASSERT_EQ(dlg_.Copies().size(), 2u);
  const std::string first = dlg_.Copies()[0].path, second = dlg_.Copies()[1].path;
  {
    // Yes to moving both, then No to the last copy: one goes, one stays.
    platform::MessageBoxRecorder boxes({platform::IDYES, platform::IDNO});
    // "t 1 2" asks to trash copies 1 and 2, and "q" ends the prompt. The recorder answers the
    // boxes in order: Yes to the first box, then No to the box about the last copy.
    std::istringstream in("t 1 2\nq\n");
    std::ostringstream out;
    // Prompt returns how many files it moved.
    EXPECT_EQ(dlg_.Prompt(in, out), 1);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].heading, "Delete File into the Recycle Bin");
    EXPECT_NE(boxes.Boxes()[1].text.find("last copy"), std::string::npos);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    // The moved copy lands in the home trash's "files/" folder under its own file name.
    EXPECT_TRUE(fs::exists(platform::HomeTrashFolder() + "files/" + fs::path(first).filename().string()));
  }
  {
    // Without an answer (no terminal) the default is No: nothing moves.
    platform::MessageBoxRecorder boxes;
    // Only one copy is left after the first block, so trashing copy 2 touches a last copy.
    std::istringstream in("t 2\n");
    std::ostringstream out;
    EXPECT_EQ(dlg_.Prompt(in, out), 0);
    EXPECT_TRUE(fs::exists(second));
  }
  {
    // A number out of range moves nothing and says how copies are numbered.
    platform::MessageBoxRecorder boxes;
    // 7 is past the two copies. The "x" line then ends the prompt without any box being shown.
    std::istringstream in("t 7\nx\n");
    std::ostringstream out;
    EXPECT_EQ(dlg_.Prompt(in, out), 0);
    EXPECT_NE(out.str().find("Copies are numbered 1 to 2."), std::string::npos);
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  {
    // Two Yes answers, the second confirming the last copy, are needed before the last copy goes.
    platform::MessageBoxRecorder boxes({platform::IDYES, platform::IDYES});
    std::istringstream in("t 2\n");
    std::ostringstream out;
    EXPECT_EQ(dlg_.Prompt(in, out), 1);
    EXPECT_FALSE(fs::exists(second));
  }
}

TEST_F(FindDupsOutputTest, TheRoleAsAProcess) {
  Write("x/one", std::string(3000, 'z'));
  Write("y/two", std::string(3000, 'z'));
  // Runs the real program against the tree and asks for TSV output.
  testprog::Outcome run = testprog::RunLookwise({"/FindDups", root_, "--format", "tsv"}, home_.Dir());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The row begins 1, 3000, 2, 3000. For two 3000-byte copies the wasted space is 3000 × (2 − 1) =
  // 3000.
  EXPECT_NE(run.out.find("1\t3000\t2\t3000\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(root_ + "x/one\n"), std::string::npos);
  // The timing status goes to the error stream, leaving standard output for the data.
  EXPECT_NE(run.err.find("MD4 Checksum Compared "), std::string::npos) << run.err;

  // The folder may come first, the switches anywhere.
  run = testprog::RunLookwise({root_, "/FindDups", "--compare-bytes", "--format", "json"}, home_.Dir());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("[\n {\"name\": ", 0), 0u) << run.out;
  // --compare-bytes changes the status to the byte-comparison wording.
  EXPECT_NE(run.err.find("Binary Compared "), std::string::npos) << run.err;

  // A folder that does not exist is a usage error (2), and the message names it.
  run = testprog::RunLookwise({"/FindDups", root_ + "nope"}, home_.Dir());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Path was not found: "), std::string::npos) << run.err;
  // An unknown switch is refused with exit code 2 and named in the error.
  run = testprog::RunLookwise({"/FindDups", root_, "--bogus"}, home_.Dir());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("unknown option: --bogus"), std::string::npos) << run.err;
}

}  // namespace
