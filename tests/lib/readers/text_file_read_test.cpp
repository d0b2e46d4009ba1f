// Text files: encodings by byte-order mark, conversion to UTF-8, line ends,
// the partial-load rule and files that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/ReaderFiles.h"
#include "common/Utf16.h"
#include "readers/TextFileRead.h"

namespace {

using readertest::TempDir;
using testtext::Utf16;

struct Case {
  const char* what;
  std::string bytes;
  int encoding;
  std::string text;
};

// The cases share one file name in one temporary directory, so each iteration overwrites t.txt and
// a fresh reader opens the new bytes.
TEST(TextFileRead, EncodingsAndConversion) {
  const Case cases[] = {
      {"UTF-16 LE, U+0141 and U+0100 stay themselves", Utf16(u"\u0141\u00f3d\u017a \u0100bc", true),
       TE_UNICODE16L, "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC4\x80" "bc"},
      {"UTF-16 BE", Utf16(u"Hello world", false), TE_UNICODE16B, "Hello world"},
      {"UTF-16 surrogate pair", Utf16(u"a\U0001F600b", true), TE_UNICODE16L, "a\xF0\x9F\x98\x80" "b"},
      {"UTF-16 lone surrogates", Utf16(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}, true),
       TE_UNICODE16L, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"UTF-16 odd last byte", Utf16(u"ab", true) + "x", TE_UNICODE16L, "ab\xEF\xBF\xBD"},
      {"UTF-16 line ends and NULs", Utf16(std::u16string(u"a\rb\nc\r\nd\0e", 11), true), TE_UNICODE16L,
       "a\r\nb\r\nc\r\nde"},
      {"UTF-8 without mark is taken byte for byte", "caf\xC3\xA9\r\n\xE2 x\n", TE_ASCII,
       "caf\xC3\xA9\r\n\xE2 x\n"},
      {"UTF-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9 \xF0\x9F\x98\x80", TE_UNICODE8,
       "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"UTF-8 with mark, broken sequences", "\xEF\xBB\xBF" "a\xE2\x41" "b\x80" "c\xED\xA0\x80",
       TE_UNICODE8, "a\xEF\xBF\xBD" "Ab\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"mark only", "\xFF\xFE", TE_UNICODE16L, ""},
      {"empty file", "", TE_ASCII, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.Write("t.txt", c.bytes);
    CTextFileRead reader;
    std::string text, note;
    util::Status opened = reader.Open(path);
    ASSERT_TRUE(opened.ok()) << opened.ToString();
    EXPECT_EQ(reader.GetEncoding(), c.encoding);
    // FLT_NO_NOTE reads the whole file whatever the limit, as the limit test shows, so every case
    // here expects full text and no note.
    int state = FLT_NO_NOTE;
    util::StatusOr<int64_t> n = reader.Read2(text, note, 2097152, state);
    ASSERT_TRUE(n.ok()) << n.status().ToString();
    EXPECT_EQ(text, c.text);
    // For every case the count Read2 returns equals the byte length of the converted UTF-8 text.
    EXPECT_EQ(*n, static_cast<int64_t>(text.size()));
    EXPECT_EQ(state, FLT_NO_NOTE);
    EXPECT_TRUE(note.empty());
  }
}

TEST(TextFileRead, LimitWithNoteReadsOnlyTheLimit) {
  TempDir dir;
  std::string path = dir.Write("big.txt", std::string(198, 'x'));  // 198 + 2 = 200 characters
  CTextFileRead reader;
  std::string text, note;
  ASSERT_TRUE(reader.Open(path).ok());
  int state = FLT_NONE;
  // Under FLT_NONE a limit below the file's length returns exactly the limit and switches state to
  // FLT_PARTIAL; the note's figure is 100 of the 200 counted, giving 50%.
  EXPECT_EQ(*reader.Read2(text, note, 100, state), 100);
  EXPECT_EQ(state, FLT_PARTIAL);
  EXPECT_EQ(note, "Loaded 50% of file (Click to Load Full Text)");

  // The indexer's state 2 reads everything whatever the limit.
  ASSERT_TRUE(reader.Open(path).ok());
  // Read2 takes the state by reference and the first read changed it to FLT_PARTIAL, so it is set
  // again before the second read.
  state = FLT_NO_NOTE;
  // Cleared so that the empty check below covers only this read.
  note.clear();
  // The limit of 100 is ignored and all 198 bytes come back.
  EXPECT_EQ(*reader.Read2(text, note, 100, state), 198);
  EXPECT_EQ(state, FLT_NO_NOTE);
  EXPECT_TRUE(note.empty());
}

TEST(TextFileRead, LimitCountsCharactersOfUnicodeFiles) {
  TempDir dir;
  std::u16string s(1000, u'\u00e9');  // two UTF-8 bytes each
  std::string path = dir.Write("u.txt", Utf16(s, true));
  CTextFileRead reader;
  std::string text, note;
  ASSERT_TRUE(reader.Open(path).ok());
  int state = FLT_NONE;
  ASSERT_TRUE(reader.Read2(text, note, 300, state).ok());
  // The limit counts characters rather than bytes: 300 characters of two UTF-8 bytes each give 600
  // bytes.
  EXPECT_EQ(text.size(), 600u);
  EXPECT_EQ(state, FLT_PARTIAL);
  // The percentage is 300 of the 1000 characters in the file.
  EXPECT_EQ(note, "Loaded 30% of file (Click to Load Full Text)");
}

TEST(TextFileRead, FilesThatCannotBeRead) {
  TempDir dir;
  CTextFileRead reader;
  std::string text, note;
  int state = FLT_NO_NOTE;
  util::Status opened = reader.Open(dir.Path("missing.txt"));
  EXPECT_FALSE(opened.ok());
  // A failed Open carries the system error text for its errno, so the tests compare it with
  // strerror.
  EXPECT_EQ(opened.message(), std::strerror(ENOENT));
  EXPECT_FALSE(reader.IsOpen());
  // After a failed Open the reader stays closed, and Read2 returns an error status instead of
  // reading.
  EXPECT_EQ(reader.Read2(text, note, 100, state).status().message(), "Could not open file");

  // An empty name gives the path of the temporary directory itself.
  opened = reader.Open(dir.Path(""));  // a folder
  EXPECT_FALSE(opened.ok());
  EXPECT_EQ(opened.message(), std::strerror(EISDIR));

  std::string fifo = dir.Path("pipe.txt");
  // A blocking open for reading on a named pipe waits for a writer, so a hang here would mean Open
  // did not refuse the pipe.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(reader.Open(fifo).ok());  // refused at once, never waits for a writer
}

}  // namespace
