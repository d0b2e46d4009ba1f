// The filter table: an extension's command run on the document without a
// shell, its failures as load failures, its limits, and the result-code texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "common/ReaderFiles.h"
#include "readers/FilterReader.h"

namespace {

using readertest::TempDir;

// A program folder of its own, with a filter table and a small filter script
// that prints its one argument's content in capitals.
class FilterTable : public ::testing::Test {
 protected:
  // Any earlier LOOKWISE_HOME value is saved so TearDown can restore or unset it. The variable is
  // set with a trailing slash, and FilterFile() is expected to be that folder plus "Filters.conf".
  // The script exits with code 9 unless it gets exactly one argument.
  void SetUp() override {
    const char* old = std::getenv("LOOKWISE_HOME");
    if (old) savedHome_ = old;
    hadHome_ = old != nullptr;
    setenv("LOOKWISE_HOME", (dir_.Path("") + "/").c_str(), 1);
    script_ = dir_.Write("upper.sh",
                         "#!/bin/sh\n[ $# -eq 1 ] || { echo \"want one argument, got $#\" >&2; exit 9; }\n"
                         "tr a-z A-Z < \"$1\"\n");
    // Execute permission lets the .up entry run the script directly as its command.
    chmod(script_.c_str(), 0755);
    // Each line gives an extension, then a command where %f stands for the document path.
    // CommandPrintsTheText still gets cat's output despite the later ".txt /bin/false" line, so
    // the earlier entry for an extension wins. The unterminated quote on .bad makes that line fail
    // with E_INVALIDARG.
    WriteTable(
        "# extension  command\n"
        "\n"
        ".txt   /bin/cat %f\n"
        ".up    " + script_ + " %f\n"
        ".opt   /bin/echo --file=%f\n"
        ".fail  /bin/sh -c 'echo cannot read this >&2; exit 2' filter %f\n"
        ".none  lookwise-no-such-filter %f\n"
        ".slow  /bin/sh -c 'sleep 30' filter %f\n"
        ".loud  yes %f\n"
        ".bad   tool \"unterminated\n"
        ".txt   /bin/false\n");
  }
  void TearDown() override {
    if (hadHome_)
      setenv("LOOKWISE_HOME", savedHome_.c_str(), 1);
    else
      unsetenv("LOOKWISE_HOME");
  }
  void WriteTable(const std::string& text) { dir_.Write("Filters.conf", text); }

  // Holds the outcome of one read: whether it succeeded, the text produced and the status message.
  struct Read {
    bool ok;
    std::string text;
    std::string error;
  };
  // The display flag selects the cleaned-up form checked in DisplayTextIsCleanedUp.
  Read ReadAs(const std::string& path, const std::string& ext, bool display = false) {
    Read r;
    util::Status read = filter_.OpenReadAll(nullptr, 100, path, ext, r.text, display, false);
    r.ok = read.ok();
    r.error = read.message();
    return r;
  }

  TempDir dir_;
  CiFilterMgr filter_;
  std::string script_;
  std::string savedHome_;
  bool hadHome_ = false;
};

TEST_F(FilterTable, CommandPrintsTheText) {
  std::string doc = dir_.Write("a.txt", std::string("plain\0text\r\n", 12));
  Read r = ReadAs(doc, ".TXT");  // extensions match without regard to case; NULs are dropped
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "plaintext\r\n");
  EXPECT_FALSE(filter_.WasPartial());
  // The table path is built from the LOOKWISE_HOME folder set in SetUp.
  EXPECT_EQ(filter_.FilterFile(), dir_.Path("") + "/Filters.conf");
}

TEST_F(FilterTable, PathIsOneArgumentWhateverItHolds) {
  // The name holds quotes, a semicolon, $HOME and a glob. upper.sh exits 9 on any argument count
  // other than one, so success shows the path reached it as a single argument with nothing
  // expanded.
  std::string doc = dir_.Write("it's a \"doc\"; rm -rf $HOME *.up", "quoted name\n");
  Read r = ReadAs(doc, ".up");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "QUOTED NAME\n");

  // %f is replaced in place inside "--file=%f", and echo prints the path back unchanged.
  r = ReadAs(doc, ".opt");  // %f inside an argument
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "--file=" + doc + "\n");
}

TEST_F(FilterTable, DisplayTextIsCleanedUp) {
  // In the display form, the tab becomes four spaces and the bare line feed becomes CRLF.
  std::string doc = dir_.Write("b.txt", "a\tb\nc");
  Read r = ReadAs(doc, ".txt", true);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "a    b\r\nc");
}

TEST_F(FilterTable, EmptyFileReadsAsNoText) {
  Read r = ReadAs(dir_.Write("empty.up", ""), ".up");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "");
}

// Only the start of each message is compared. Failures found before any command runs report
// "LoadIFilter": no table entry, a command not found, a bad table line, or a missing document. A
// command that runs and exits non-zero reports "pFilt->Init" with its exit code and its error
// output in parentheses.
TEST_F(FilterTable, Failures) {
  std::string doc = dir_.Write("doc.x", "content\n");
  struct Case {
    const char* ext;
    std::string path;
    std::string errorStart;
  } cases[] = {
      {".rtf", doc,
       "CiFilterMgr, LoadIFilter error: hr=FILTER_E_UNKNOWNFORMAT (0x8004170C) The document format is "
       "not recognized by the filter. No filter for \".rtf\""},
      {".none", doc,
       "CiFilterMgr, LoadIFilter error: hr=E_FAIL (0x80004005) An unknown error has occurred. Cannot run "
       "lookwise-no-such-filter: No such file or directory"},
      {".bad", doc, "CiFilterMgr, LoadIFilter error: hr=E_INVALIDARG (0x80070057)"},
      {".txt", dir_.Path("missing.txt"),
       "CiFilterMgr, LoadIFilter error: hr=E_FAIL (0x80004005) An unknown error has occurred. No such "
       "file or directory"},
      {".fail", doc,
       "CiFilterMgr, pFilt->Init error: hr=E_FAIL (0x80004005) An unknown error has occurred. /bin/sh: "
       "exit code 2 (cannot read this)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    Read r = ReadAs(c.path, c.ext);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.substr(0, c.errorStart.size()), c.errorStart) << r.error;
  }

  // Without a table nothing has a filter.
  WriteTable("");
  // Writing and then deleting the file leaves no table at all, so even .txt, which worked above,
  // has no filter.
  unlink((dir_.Path("") + "/Filters.conf").c_str());
  Read r = ReadAs(doc, ".txt");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("FILTER_E_UNKNOWNFORMAT"), std::string::npos);
}

// The same CiFilterMgr object first finds no .md entry, then sees the rewritten table on the next
// read.
TEST_F(FilterTable, TableIsReadAgainWhenItChanges) {
  std::string doc = dir_.Write("c.md", "mark\n");
  EXPECT_FALSE(ReadAs(doc, ".md").ok);
  WriteTable(".md /bin/cat\n");  // without %f the path comes last
  Read r = ReadAs(doc, ".md");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, "mark\n");
}

TEST_F(FilterTable, LimitsEndTheFilter) {
  // The checks below show a limit of 300 ms, reported as "0.3 seconds", and an output cap of 1000
  // bytes.
  filter_.SetLimits(300, 1000);
  std::string doc = dir_.Write("d.x", "y\n");

  // The 30-second sleep is cut off at 0.3 seconds, and the message names the program that was run.
  Read r = ReadAs(doc, ".slow");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "CiFilterMgr, filter /bin/sh stopped after 0.3 seconds");

  // yes never ends by itself; reaching the 1000-byte cap counts as success, with the text cut at
  // exactly 1000 bytes and WasPartial set.
  r = ReadAs(doc, ".loud");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(filter_.WasPartial());
  EXPECT_EQ(r.text.size(), 1000u);
}

// Each text is the prefix, the code's name, its hex value without leading zeros (S_OK shows 0x0)
// and a description; a code not in the list is named Unknown.
TEST(FilterReader, ResultCodeTexts) {
  struct Case {
    uint32_t hr;
    const char* text;
  } cases[] = {
      {CiFilterMgr::kS_OK, "P: hr=S_OK (0x0) The operation was completed successfully."},
      {CiFilterMgr::kE_FAIL, "P: hr=E_FAIL (0x80004005) An unknown error has occurred."},
      {CiFilterMgr::kFILTER_E_PASSWORD,
       "P: hr=FILTER_E_PASSWORD (0x8004170B) File was not filtered due to password protection."},
      {CiFilterMgr::kFILTER_E_UNKNOWNFORMAT,
       "P: hr=FILTER_E_UNKNOWNFORMAT (0x8004170C) The document format is not recognized by the filter."},
      {CiFilterMgr::kE_ACCESSDENIED,
       "P: hr=E_ACCESSDENIED (0x80070005) The function was denied access to the filter file."},
      {CiFilterMgr::kE_HANDLE,
       "P: hr=E_HANDLE (0x80070006) The function encountered an invalid handle, probably due to a "
       "low-memory situation."},
      {CiFilterMgr::kE_OUTOFMEMORY,
       "P: hr=E_OUTOFMEMORY (0x8007000E) The function did not have sufficient memory or other resources "
       "to complete the operation."},
      {CiFilterMgr::kE_INVALIDARG, "P: hr=E_INVALIDARG (0x80070057) The function received an invalid parameter."},
      {0x80041234, "P: hr=Unknown (0x80041234) use Google for details."},
  };
  for (const Case& c : cases) EXPECT_EQ(CiFilterMgr::_GetHrDesc("P:", c.hr), c.text);
}

}  // namespace
