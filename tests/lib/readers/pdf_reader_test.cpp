// The PDF reader: text operators and strings of Flate streams, streams it
// must skip, damaged files and streams that inflate past the caps.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "common/ReaderFiles.h"
#include "readers/PdfReader.h"
#include "readers/ReadLimits.h"

namespace {

using readertest::FlatePdf;
using readertest::MakePdf;
using readertest::TempDir;

struct Case {
  const char* what;
  std::string content;  // one content stream, deflated into the PDF
  std::string text;
};

TEST(PdfReader, ContentStreamOperators) {
  const Case cases[] = {
      {"escaped parenthesis", "BT /F1 12 Tf 72 712 Td (Hello\\) World) Tj ET\n",
       "\r\nHello) World\r\n"},
      {"escapes are taken literally", "BT (a\\\\b\\(c\\n) Tj ET\n", "a\\b(cn\r\n"},
      {"small move is a space, T* a line", "BT (one) Tj 0.5 0 Td (two) Tj T* (three) Tj ET\n",
       "one two\r\nthree\r\n"},
      {"a move of exactly 1 adds nothing", "BT (a) Tj 0 1 Td (b) Tj ET\n", "ab\r\n"},
      {"gaps in a TJ array", "BT [(A) -1200 (B) 150 (C) 50 (D)] TJ ET\n", "A\tB CD\r\n"},
      {"control bytes in strings", std::string("BT (a\fb\0c\x01" "d\xE9) Tj ET\n", 21),
       "a\r\nb c" "d\xE9\r\n"},
      {"operators need white space around them", "BT (x) TjET (y) Tj\nET\n", "xy\r\n"},
      {"text outside BT/ET: strings only", "(free) Td T* ET\n", "free"},
      {"no trailing white space: last ET unseen", "BT (end) Tj ET", "end"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.Write("c.pdf", FlatePdf({c.content}));
    CPdfMgr pdf;
    std::string text;
    util::Status read = pdf.OpenReadAll(path, text);
    EXPECT_TRUE(read.ok()) << read.ToString();
    EXPECT_EQ(text, c.text);
    EXPECT_FALSE(pdf.WasPartial());
  }
}

TEST(PdfReader, OnlyFlateStreamsAreRead) {
  TempDir dir;
  CPdfMgr pdf;
  std::string text;

  // Uncompressed content only: nothing inflates, so the file counts as unread.
  std::string plain = dir.Write("plain.pdf", MakePdf({"BT (visible) Tj ET\n"}, false));
  util::Status read = pdf.OpenReadAll(plain, text);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(text, "");
  EXPECT_FALSE(read.message().empty());

  // A plain stream beside a Flate one is skipped; the Flate one is read.
  std::string mixed = MakePdf({"BT (skipped) Tj ET\n", readertest::Deflate("BT (kept) Tj ET\n")}, true);
  EXPECT_TRUE(pdf.ReadBuffer(mixed, text).ok());
  EXPECT_EQ(text, "kept\r\n");

  // Streams are read in file order, each with its own scan state.
  EXPECT_TRUE(pdf.ReadBuffer(FlatePdf({"BT (first) Tj", "(second) Tj ET\n"}), text).ok());
  EXPECT_EQ(text, "firstsecond");
}

TEST(PdfReader, WellCompressedStreamIsReadWhole) {
  // Far more than ten times smaller when deflated.
  std::string content;
  for (int i = 0; i < 20000; i++) content += "BT (word) Tj ET\n";
  CPdfMgr pdf;
  std::string text;
  util::Status read = pdf.ReadBuffer(FlatePdf({content}), text);
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_EQ(text.size(), 20000u * 6);
  EXPECT_FALSE(pdf.WasPartial());
}

TEST(PdfReader, DamagedFilesFail) {
  TempDir dir;
  std::string good = FlatePdf({"BT (Hello) Tj ET\n"});
  size_t body = good.find("stream\r\n") + 8;
  struct Damaged {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut inside the stream", good.substr(0, body + 6)},
      {"cut before the stream", good.substr(0, body - 3)},
      {"stream data cut short but endstream present",
       good.substr(0, body + 5) + "\r\nendstream\nendobj\n"},
      {"corrupted deflate data", [&] {
         std::string b = good;
         for (size_t i = body + 2; i < body + 8; i++) b[i] = '\xFF';
         return b;
       }()},
      {"endstream before stream", "endstream stream x"},
      {"empty file", ""},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.what);
    CPdfMgr pdf;
    std::string text;
    util::Status read = pdf.OpenReadAll(dir.Write("bad.pdf", c.bytes), text);
    EXPECT_FALSE(read.ok());
    EXPECT_FALSE(read.message().empty());
  }
}

TEST(PdfReader, FileThatCannotBeOpened) {
  TempDir dir;
  CPdfMgr pdf;
  std::string text;
  util::Status read = pdf.OpenReadAll(dir.Path("none.pdf"), text);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.message(), std::strerror(ENOENT));
}

TEST(PdfReader, StreamInflatingPastTheCapIsReadUpToIt) {
  // 80 MiB inflated: text at the start, zeros after it.
  std::string content = "BT (bomb) Tj ET\n" + std::string(80 * fulltext::kMiB, '\0');
  std::string pdf = FlatePdf({content, "BT (after) Tj ET\n"}, Z_BEST_SPEED);
  content.clear();
  content.shrink_to_fit();
  CPdfMgr reader;
  std::string text;
  util::Status read = reader.ReadBuffer(pdf, text);
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_TRUE(reader.WasPartial());
  EXPECT_EQ(text, "bomb\r\nafter\r\n");

  // A normal file afterwards is whole again.
  EXPECT_TRUE(reader.ReadBuffer(FlatePdf({"BT (x) Tj ET\n"}), text).ok());
  EXPECT_FALSE(reader.WasPartial());
}

}  // namespace
