// Zip-packaged documents: docx, open document, pages preview and archive
// listings, plus damaged archives and a zip bomb.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "common/ReaderFiles.h"
#include "readers/FullTextTypes.h"
#include "readers/ReadLimits.h"
#include "readers/ZipReaders.h"
#include "util/FileTimeConvert.h"

namespace {

using readertest::TempDir;
using readertest::WriteZip;

// Gathers one OpenReadAll call's outcome: whether it succeeded, its text, its status message and
// whether the manager reported a partial read.
struct Read {
  bool ok;
  std::string text;
  std::string error;
  bool partial;
};

// A new CDocxMgr for each call keeps WasPartial about this read alone; display switches an archive
// listing to the table with date columns.
Read ReadAs(const std::string& path, int kind, bool display = false) {
  CDocxMgr docx;
  Read r;
  util::Status read = docx.OpenReadAll(path, r.text, kind, display);
  r.ok = read.ok();
  r.error = read.message();
  r.partial = docx.WasPartial();
  return r;
}

TEST(ZipReaders, DocxParagraphsAndEntities) {
  TempDir dir;
  std::string path = dir.Path("a.docx");
  ASSERT_TRUE(WriteZip(path, {
      {"[Content_Types].xml", "<Types><Default>not text</Default></Types>"},
      {"word/styles.xml", "<w:styles><w:t>Heading style</w:t></w:styles>"},
      {"word/document.xml",
       "<?xml version=\"1.0\"?><w:document><w:body>"
       "<w:p><w:pPr><w:jc/></w:pPr><w:r><w:t>Tom &amp; Jerry</w:t></w:r></w:p>"
       "<w:p><w:r><w:t>Say \xE2\x80\x9Chi\xE2\x80\x9D \xE2\x80\x94 don\xE2\x80\x99t</w:t></w:r>"
       "<w:r><w:t xml:space=\"preserve\"> again</w:t></w:r></w:p>"
       "</w:body></w:document>"},
  }));
  // Only word/document.xml gives text here; the w:t in styles.xml and the content types never
  // reach the output.
  Read r = ReadAs(path, FTI_DOCX);
  EXPECT_TRUE(r.ok) << r.error;
  // Each paragraph end adds two line breaks and one more ends the text; the entity is decoded, the
  // non-ASCII punctuation comes out as the ASCII shown, and the preserved run keeps its leading
  // space.
  EXPECT_EQ(r.text, "Tom & Jerry\r\n\r\nSay \"hi\" - don't again\r\n\r\n\r\n");
  EXPECT_FALSE(r.partial);
}

TEST(ZipReaders, OpenDocumentHeadingAndParagraphs) {
  TempDir dir;
  std::string path = dir.Path("a.odt");
  ASSERT_TRUE(WriteZip(path, {
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"content.xml",
       "<office:document-content><office:body><office:text>"
       "<text:h text:outline-level=\"1\">Annual Report</text:h>"
       "<text:p>Sales &lt;rose&gt;</text:p><text:p>Costs fell</text:p>"
       "</office:text></office:body></office:document-content>"},
      {"styles.xml", "<style>Not read</style>"},
  }));
  Read r = ReadAs(path, FTI_OO);
  EXPECT_TRUE(r.ok) << r.error;
  // The heading ends with a space rather than a break, so it runs into the first paragraph;
  // styles.xml is not read.
  EXPECT_EQ(r.text, "Annual Report Sales <rose>\r\n\r\nCosts fell\r\n\r\n\r\n");
}

TEST(ZipReaders, XmlToText) {
  struct Case {
    const char* xml;
    int kind;
    const char* text;
  } cases[] = {
      {"<a>&amp;lt; &quot;q&quot; &apos;s&apos; &nbsp; & x</a>", FTI_DOCX, "&lt; \"q\" 's' &nbsp; & x"},
      {"<a>\xE2\x80\x98q\xE2\x80\x99 \xE2\x80\x93 \xE2\x80\xA6 \xE2\x80\xA2 \xE2\x82\xAC</a>", FTI_DOCX,
       "'q' - ... * \xE2\x82\xAC"},
      {"<w:p>a</w:pPr>b</w:p >c</w:p>", FTI_DOCX, "ab\r\n\r\nc\r\n\r\n"},
      {"<text:p>a</text:p>", FTI_DOCX, "a"},  // an open document tag means nothing in a docx
      {"<text:h>a</text:h><text:p>b</text:p>", FTI_OO, "a b\r\n\r\n"},
      {"text before the first tag<a>in</a>after the last", FTI_DOCX, "in"},
      {"<a>unclosed <b", FTI_DOCX, "unclosed "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::string text;
    // ParseXml is static and converts one XML string for the given kind without opening an
    // archive.
    CDocxMgr::ParseXml(c.xml, c.kind, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(ZipReaders, PagesPreview) {
  TempDir dir;
  std::string path = dir.Path("a.pages");
  ASSERT_TRUE(WriteZip(path, {
      {"Index/Document.iwa", "binary"},
      {"QuickLook/Preview.pdf", readertest::FlatePdf({"BT (Hello! World) Tj ET\n"})},
  }));
  Read r = ReadAs(path, FTI_PAGES);
  EXPECT_TRUE(r.ok) << r.error;
  // The pages reader takes its text from the PDF preview inside the package.
  EXPECT_EQ(r.text, "Hello  World\r\n\r\n");

  // A preview that holds no readable stream fails like the PDF itself.
  ASSERT_TRUE(WriteZip(path, {{"QuickLook/Preview.pdf", "%PDF-1.4 nothing"}}));
  r = ReadAs(path, FTI_PAGES);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
}

TEST(ZipReaders, ArchiveListing) {
  TempDir dir;
  std::string path = dir.Path("a.zip");
  ASSERT_TRUE(WriteZip(path, {{"./readme.txt", "x"}, {"docs/a-longer-name.txt", "y"}, {"b", ""}}));

  Read r = ReadAs(path, FTI_ARCHIVE);
  EXPECT_TRUE(r.ok) << r.error;
  // A leading "./" is dropped, and the empty entry b is still listed.
  EXPECT_EQ(r.text, "readme.txt\r\ndocs/a-longer-name.txt\r\nb\r\n");

  r = ReadAs(path, FTI_ARCHIVE, true);
  EXPECT_TRUE(r.ok) << r.error;
  // The expected time goes through the same ToFT and FromFT conversions the program uses, so the
  // test does not depend on its date format.
  std::string when = CFileTimeConvert::FromFT(CFileTimeConvert::ToFT(1700000000));
  // The created column is padded to 26 characters because another column follows it; the modified
  // column ends the line and is not padded.
  std::string date = when + std::string(26 - when.size(), ' ');
  EXPECT_EQ(r.text,
            "--- Filename ---------  --- Date Created ---------  --- Date Modified --------\r\n"
            "readme.txt              " + date + "  " + when + "\r\n"
            "docs/a-longer-name.txt  " + date + "  " + when + "\r\n"
            "b                       " + date + "  " + when + "\r\n");
}

TEST(ZipReaders, EmptyArchiveIsReadWithNoText) {
  TempDir dir;
  // An archive with nothing but its end record.
  std::string path = dir.Write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  // Every kind succeeds with no text on an archive that has no entries.
  for (int kind : {FTI_DOCX, FTI_ARCHIVE, FTI_OO, FTI_PAGES}) {
    Read r = ReadAs(path, kind);
    EXPECT_TRUE(r.ok) << kind << ": " << r.error;
    EXPECT_EQ(r.text, "");
  }
}

TEST(ZipReaders, DamagedArchivesFail) {
  TempDir dir;
  std::string good = dir.Path("good.docx");
  std::string xml = "<w:p><w:t>";
  for (int i = 0; i < 2000; i++) xml += "word" + std::to_string(i) + " ";
  xml += "</w:t></w:p>";
  ASSERT_TRUE(WriteZip(good, {{"word/document.xml", xml}}));
  std::string bytes;
  {
    std::ifstream in(good, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string corrupt = bytes;
  // XOR with 0x5A changes each of the 30 bytes from offset 60 through 89 of the good archive.
  for (size_t i = 60; i < 90; i++) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);

  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"not a zip", dir.Write("text.docx", "just some text, not an archive")},
      {"cut in half", dir.Write("half.docx", bytes.substr(0, bytes.size() / 2))},
      {"item data corrupted", dir.Write("corrupt.docx", corrupt)},
      {"missing", dir.Path("missing.docx")},
      {"a folder", dir.Path("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = ReadAs(c.path, FTI_DOCX);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    // Whatever the damage, the error message is not empty and stays within 100 characters.
    EXPECT_LE(r.error.size(), 100u);
  }
  // For a missing file the archive kind also reports the system text for ENOENT.
  EXPECT_EQ(ReadAs(dir.Path("missing.docx"), FTI_ARCHIVE).error, std::strerror(ENOENT));
}

TEST(ZipReaders, ZipBombIsReadUpToTheCap) {
  TempDir dir;
  std::string path = dir.Path("bomb.docx");
  std::string xml = "<w:p><w:t>start</w:t></w:p>" + std::string(200 * fulltext::kMiB, '\0');
  ASSERT_TRUE(WriteZip(path, {{"word/document.xml", xml}}, 1));
  // The 200 MiB string is released before the read so it is not held in memory alongside what the
  // reader inflates.
  xml.clear();
  xml.shrink_to_fit();
  Read r = ReadAs(path, FTI_DOCX);
  EXPECT_TRUE(r.ok) << r.error;
  // The read stops at a cap and is marked partial, yet it counts as a success; the NUL bytes give
  // no text, so only the first paragraph appears.
  EXPECT_TRUE(r.partial);
  EXPECT_EQ(r.text, "start\r\n\r\n\r\n");
}

}  // namespace
