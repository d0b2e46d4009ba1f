// The Poppler PDF reader: the page layout, and the files it must refuse or
// read as empty (encrypted, damaged, pictures only).
#include <gtest/gtest.h>

#include "common/ReaderFiles.h"
#include "readers/AcrobatReader.h"

namespace {

using readertest::PagedPdf;
using readertest::TempDir;

std::string Header(int page) {
  return "*************************** Page [" + std::to_string(page) + "] ***************************\r\n";
}

TEST(AcrobatReader, EachPageFollowsItsHeader) {
  TempDir dir;
  std::string path = dir.Write("three.pdf", PagedPdf({{"alpha one", "aardvark"}, {"bravo two"}, {"charlie three"}}));
  CAcroMgr acro;
  std::string text;
  util::Status read = acro.OpenReadAll(path, text, "Lookwise");
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_FALSE(acro.WasPartial());

  const size_t p1 = text.find(Header(1)), p2 = text.find(Header(2)), p3 = text.find(Header(3));
  ASSERT_EQ(p1, 0u) << text;
  ASSERT_NE(p2, std::string::npos) << text;
  ASSERT_NE(p3, std::string::npos) << text;
  EXPECT_EQ(text.find(Header(4)), std::string::npos);
  // Each page's words sit between its header and the next; lines end in CR LF
  // and every page ends with an empty line.
  const std::string page1 = text.substr(p1 + Header(1).size(), p2 - p1 - Header(1).size());
  const std::string page3 = text.substr(p3 + Header(3).size());
  EXPECT_NE(page1.find("alpha one\r\naardvark"), std::string::npos) << page1;
  EXPECT_EQ(page1.find("bravo"), std::string::npos);
  EXPECT_NE(text.substr(p2, p3 - p2).find("bravo two"), std::string::npos);
  EXPECT_NE(page3.find("charlie three"), std::string::npos);
  EXPECT_EQ(page1.substr(page1.size() - 4), "\r\n\r\n");
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n') { ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone line feed at " << i; }
}

TEST(AcrobatReader, FilesThatCannotBeReadOrHoldNoText) {
  TempDir dir;
  // An encryption dictionary whose user password is not empty: the file
  // cannot be opened without it.
  const std::string hex32(64, 'A');
  const std::string encrypt = "<< /Filter /Standard /V 1 /R 2 /O <" + hex32 + "> /U <" + hex32 + "> /P -4 >>";
  const std::string encrypted =
      PagedPdf({{"secret words"}}, encrypt, "/Encrypt 6 0 R /ID [<0123456789ABCDEF0123456789ABCDEF><0123456789ABCDEF0123456789ABCDEF>]");
  std::string good = PagedPdf({{"fine text"}});

  struct Case {
    const char* what;
    std::string name;
    std::string bytes;  // empty: the path is a folder
    bool read;
    std::string errorStart;
  };
  const Case cases[] = {
      {"password protected", "locked.pdf", encrypted, false, "There was an error opening this document."},
      {"damaged", "damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Cat", false, "There was an error opening this document."},
      {"truncated", "cut.pdf", good.substr(0, good.size() / 3), false, "There was an error opening this document."},
      {"not a PDF", "text.pdf", "just some words, no PDF", false, "There was an error opening this document."},
      {"pictures only: no text", "scan.pdf", PagedPdf({{}, {}}), true, ""},
  };
  CAcroMgr acro;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.Write(c.name, c.bytes);
    std::string text = "stale";
    util::Status read = acro.OpenReadAll(path, text, "Lookwise");
    EXPECT_EQ(read.ok(), c.read) << read.ToString();
    EXPECT_EQ(text, "");
    EXPECT_EQ(read.message().rfind(c.errorStart, 0), 0u) << read.ToString();
  }
  std::string text;
  EXPECT_FALSE(acro.OpenReadAll(dir.Path(""), text, "Lookwise").ok());
  util::Status read = acro.OpenReadAll(dir.Path("missing.pdf"), text, "Lookwise");
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.message().rfind("There was an error opening this document.", 0), 0u) << read.ToString();
  // The reader goes on with the next good file.
  read = acro.OpenReadAll(dir.Write("good.pdf", good), text, "Lookwise");
  EXPECT_TRUE(read.ok()) << read.ToString();
  EXPECT_NE(text.find("fine text"), std::string::npos);
}

}  // namespace
