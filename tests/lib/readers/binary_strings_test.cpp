// Strings of binary files: which runs are kept, the sorted list for display,
// the partial-load rule and unreadable files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "common/ReaderFiles.h"
#include "readers/BinaryStrings.h"
#include "readers/FullTextTypes.h"

namespace {

using readertest::TempDir;
using namespace std::string_literals;

struct Case {
  const char* what;
  std::string bytes;
  bool sorted;
  std::string text;
};

// Each case overwrites the same file and is read whole with a limit of 1048576 bytes, so no case
// meets the partial-load rule. The first case shows the length rule: the 7-letter run "ABCDEFG" is
// dropped and the 8-letter run "ABCDEFGH" is kept. In the unsorted form, every kept run is
// followed by one space, including the last. In the sorted form, runs are joined by CRLF with
// nothing after the last one.
TEST(BinaryStrings, RunsKept) {
  const Case cases[] = {
      {"8 kept, 7 dropped", "\x00\x01" "ABCDEFG\x00\xFF" "ABCDEFGH\x02"s, false, "ABCDEFGH "},
      {"one leading tick dropped before counting", "\x01'abcdefgh\x01'abcdefg\x01`Quotes'all\x01"s, false,
       "abcdefgh Quotes'all "},
      {"periods and at signs belong to a run", "\x05user@example.com\x05lib.so.6\x05libc.so\x05"s, false,
       "user@example.com lib.so.6 "},
      {"separators split runs", "GetProcAddress-LoadLibraryW/kernel32.dll"s, false,
       "GetProcAddress LoadLibraryW kernel32.dll "},
      {"a carriage return stays in a run, with a line feed", "\x01" "first\rsecond\x01"s, false,
       "first\r\nsecond "},
      {"sorted list: distinct, without regard to case",
       "\x01" "cherry99\x01" "Banana12\x01" "apple123\x01" "Banana12\x01" "first\rsecond\x01"s, true,
       "apple123\r\nBanana12\r\ncherry99"},
      {"nothing printable", std::string(5000, '\x01'), false, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Write returns the file's full path; reusing the name "a.bin" replaces the previous case's
    // bytes.
    std::string path = dir.Write("a.bin", c.bytes);
    CExeMgr exe;
    std::string text, note;
    int state = FLT_NO_NOTE;
    // The flag before c.sorted is the progress-window switch that
    // ProgressWindowDoesNotChangeTheText sets. State goes in as FLT_NO_NOTE, which the limit test
    // shows asks for the whole file.
    util::Status read = exe.OpenReadAll(path, text, note, state, false, c.sorted, 1048576);
    EXPECT_TRUE(read.ok()) << read.ToString();
    EXPECT_EQ(text, c.text);
  }
}

// Each 9-byte repeat of "wordword" plus a separator comes out as "wordword " of the same 9 bytes.
// So a text size equal to kBlockSize means exactly one of the two blocks was read.
TEST(BinaryStrings, LimitStopsAfterTheBlockUnlessTheWholeFileIsWanted) {
  TempDir dir;
  // Two blocks of "wordword " runs.
  std::string bytes;
  while (bytes.size() < 2 * CExeMgr::kBlockSize) bytes += "wordword\x01";
  // The loop can pass the target by part of a repeat; the resize makes the file exactly two blocks
  // long.
  bytes.resize(2 * CExeMgr::kBlockSize);
  std::string path = dir.Write("big.bin", bytes);

  CExeMgr exe;
  std::string text, note;
  int state = FLT_NONE;
  // With FLT_NONE and a limit of 1000, reading stops after the first block: one block of two gives
  // the 50% in the note.
  ASSERT_TRUE(exe.OpenReadAll(path, text, note, state, false, false, 1000).ok());
  EXPECT_EQ(state, FLT_PARTIAL);
  EXPECT_EQ(note, "Loaded 50% of file (Click to Load Full Text)");
  EXPECT_EQ(text.size(), CExeMgr::kBlockSize);  // 100,000 runs of 9 bytes

  // Putting the state back to FLT_NO_NOTE asks for the whole file, so the same limit of 1000 no
  // longer stops it and no note is written.
  state = FLT_NO_NOTE;
  note.clear();
  ASSERT_TRUE(exe.OpenReadAll(path, text, note, state, false, false, 1000).ok());
  EXPECT_EQ(state, FLT_NO_NOTE);
  EXPECT_TRUE(note.empty());
  // The result is two blocks, not three, so the text from the first read is replaced rather than
  // added to.
  EXPECT_EQ(text.size(), 2 * CExeMgr::kBlockSize);
}

TEST(BinaryStrings, ProgressWindowDoesNotChangeTheText) {
  TempDir dir;
  std::string path = dir.Write("a.bin", "\x01" "ABCDEFGHIJ\x01"s);
  CExeMgr exe;
  std::string text, note;
  int state = FLT_NO_NOTE;
  EXPECT_TRUE(exe.OpenReadAll(path, text, note, state, true, false, 1048576).ok());
  EXPECT_EQ(text, "ABCDEFGHIJ ");
}

TEST(BinaryStrings, FileThatCannotBeOpened) {
  TempDir dir;
  CExeMgr exe;
  std::string text, note;
  int state = FLT_NO_NOTE;
  // The message is exactly the system text for ENOENT, with no prefix from the reader.
  util::Status read = exe.OpenReadAll(dir.Path("none.exe"), text, note, state, false, false, 100);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.message(), std::strerror(ENOENT));
}

}  // namespace
