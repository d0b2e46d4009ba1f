// The built-in markup filters (HTML, XHTML, XML), e-books read as open
// documents, the file inside a .gz, the text check of files of no type and
// the Unicode blanks of phrase checks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "common/ReaderFiles.h"
#include "readers/FullTextTypes.h"
#include "readers/GzipReader.h"
#include "readers/MarkupText.h"
#include "readers/ReadLimits.h"
#include "readers/TextSniff.h"
#include "text/UnicodeBlanks.h"
#include "readers/ZipReaders.h"

namespace {

using fulltext::MarkupKind;
using readertest::TempDir;

// Records a read failure without stopping the test and returns whatever text was produced.
std::string Text(const std::string& doc, MarkupKind kind) {
  std::string text;
  util::Status read = fulltext::MarkupToText(doc, kind, text);
  EXPECT_TRUE(read.ok()) << read.ToString();
  return text;
}

bool Has(const std::string& text, const std::string& word) { return text.find(word) != std::string::npos; }

// Binary mode writes the bytes unchanged; the temporary stream is flushed and closed at the end of
// the statement.
void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Writes `data` gzip-compressed, in pieces so that a large input needs no
// second copy.
void WriteGzip(const std::string& path, const std::string& head, size_t fill, char filler,
               const std::string& tail = "") {
  // "wb9" opens for writing at compression level 9. A failed ASSERT here leaves only this helper,
  // not the calling test.
  gzFile gz = gzopen(path.c_str(), "wb9");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, head.data(), static_cast<unsigned>(head.size()));
  // One 1 MiB block is reused, and the last write takes only what remains. For a fill of 100 MiB
  // that is 100 full writes; for a fill of 0 the loop does not run.
  const std::string block(1 << 20, filler);
  for (size_t done = 0; done < fill; done += block.size())
    gzwrite(gz, block.data(), static_cast<unsigned>(std::min(block.size(), fill - done)));
  gzwrite(gz, tail.data(), static_cast<unsigned>(tail.size()));
  gzclose(gz);
}

// Every word the HTML test expects hidden sits only in the head, a style, a script, a comment or
// an attribute. Every phrase it expects shown is body text.
const char kPage[] =
    "<!DOCTYPE html>\n<html><head><title>Firewall guide</title>\n"
    "<meta name=\"keywords\" content=\"metaword\">\n"
    "<style>body { font-family: verdana; }</style>\n"
    "<script>var scriptword = '<p>inscript</p>';</script></head>\n"
    "<body><!-- commentword -->\n"
    "<p class=\"attrword\">It&rsquo;s free&nbsp;software &amp; caf&eacute; &#8217;quoted&#x2019; &lt;tag&gt;</p>"
    "<div>blockone</div><div>blocktwo</div><ul><li>itemone</li><li>itemtwo</li></ul>"
    "<p>in<b>line</b> word, two<br>lines</p>\n"
    "<a href=\"hrefword.html\">the firewall\n   page</a></body></html>\n";

TEST(MarkupText, HtmlKeepsTheVisibleTextOnly) {
  const std::string text = Text(kPage, MarkupKind::kHtml);
  for (const char* hidden : {"verdana", "scriptword", "inscript", "commentword", "attrword", "metaword", "hrefword",
                             "href", "class", "<p", "DOCTYPE"})
    EXPECT_FALSE(Has(text, hidden)) << hidden << "\n" << text;
  // Entities and character references in UTF-8; a no-break space stays one.
  for (const char* shown : {"Firewall guide", "It\xE2\x80\x99s", "free\xC2\xA0software", "& caf\xC3\xA9",
                            "\xE2\x80\x99quoted\xE2\x80\x99", "<tag>", "inline word",
                            // blanks of the source collapse as the page shows them
                            "the firewall page"})
    EXPECT_TRUE(Has(text, shown)) << shown << "\n" << text;
  // Block elements and line breaks end a line; inline elements do not.
  for (const char* apart : {"blockone\r\nblocktwo", "itemone\r\nitemtwo", "two\r\nlines"})
    EXPECT_TRUE(Has(text, apart)) << apart << "\n" << text;
  // Checks that the block split puts a separator between the two words, rather than merely leaving
  // both words present.
  EXPECT_FALSE(Has(text, "blockoneblocktwo"));
}

TEST(MarkupText, HtmlCharacterSets) {
  // A page without a declared set that is UTF-8 is read as UTF-8; one that
  // declares Latin-1 is converted.
  EXPECT_TRUE(Has(Text("<html><body><p>syst\xC3\xA8me</p></body></html>", MarkupKind::kHtml), "syst\xC3\xA8me"));
  // The Latin-1 page's single byte must come out as the same two bytes that the UTF-8 page already
  // holds.
  EXPECT_TRUE(Has(Text("<html><head><meta charset=\"iso-8859-1\"></head><body><p>syst\xE8me</p></body></html>",
                       MarkupKind::kHtml),
                  "syst\xC3\xA8me"));
}

TEST(MarkupText, XmlTextWithoutTagsAttributesCommentsOrOutsideEntities) {
  // The DOCTYPE declares an entity that refers to /etc/hostname; the test reads that file itself
  // to check the entity's content never appears.
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE doc [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>\n"
      "<doc lang=\"attrword\"><!-- commentword --><?pi piword?>"
      "<title>Alpha</title><para>Some <emphasis>bold</emphasis>er text &amp; more</para>"
      "<a>one</a><b>two</b><code><![CDATA[if (a < b)]]></code><x>&secret;</x></doc>";
  const std::string text = Text(xml, MarkupKind::kXml);
  for (const char* hidden : {"attrword", "commentword", "piword", "<title>", "lang"})
    EXPECT_FALSE(Has(text, hidden)) << hidden << "\n" << text;
  for (const char* shown : {"Alpha", "Some bolder text & more", "if (a < b)"})
    EXPECT_TRUE(Has(text, shown)) << shown << "\n" << text;
  // The two sibling elements a and b end up on separate lines, while "Some bolder" shows the
  // emphasis element joins its word with no break.
  EXPECT_TRUE(Has(text, "one\r\ntwo")) << text;
  // An outside entity is never fetched.
  std::string host;
  // The >> operator reads up to the first blank, and the check is skipped when the file is missing
  // or empty.
  std::ifstream("/etc/hostname") >> host;
  if (!host.empty()) {
    EXPECT_FALSE(Has(text, host)) << text;
  }

  // Broken markup is read as well as it can be.
  EXPECT_TRUE(Has(Text("<doc><p>unclosed words<p>more", MarkupKind::kXml), "unclosed words"));
}

// The filter is chosen by extension: .xhtml is read as HTML, so the script is dropped and blocks
// get their own lines, and .rss is read as XML. The text variable is reused, and the empty file's
// expected "" shows each read replaces it.
TEST(MarkupText, FilesByExtensionAndByContent) {
  TempDir dir;
  fulltext::CMarkupMgr reader;
  std::string text;
  WriteFile(dir.Path("page.xhtml"), kPage);
  util::Status read = reader.OpenReadAll(dir.Path("page.xhtml"), ".xhtml", text);
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_TRUE(Has(text, "blockone\r\nblocktwo"));
  EXPECT_FALSE(Has(text, "scriptword"));
  WriteFile(dir.Path("feed.rss"), "<rss><channel><title>Newsword</title></channel></rss>");
  read = reader.OpenReadAll(dir.Path("feed.rss"), ".rss", text);
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_TRUE(Has(text, "Newsword"));
  WriteFile(dir.Path("empty.html"), "");
  read = reader.OpenReadAll(dir.Path("empty.html"), ".html", text);
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_EQ(text, "");
  read = reader.OpenReadAll(dir.Path("missing.html"), ".html", text);
  EXPECT_FALSE(read.ok());
  EXPECT_FALSE(read.message().empty());

  // Extension checks ignore case, and a longer extension such as ".htmlx" does not count.
  for (const char* ext : {".htm", ".HTML", ".xhtml"}) EXPECT_TRUE(fulltext::IsHtmlExtension(ext)) << ext;
  for (const char* ext : {".xml", ".XSL", ".rss"}) EXPECT_TRUE(fulltext::IsXmlExtension(ext)) << ext;
  for (const char* ext : {".txt", "", ".htmlx"}) EXPECT_FALSE(fulltext::IsMarkupExtension(ext)) << ext;
}

TEST(EpubReader, ChaptersAreReadWithoutMarkup) {
  TempDir dir;
  const std::string path = dir.Path("book.epub");
  // The zip holds a container pointing at the package file and two chapters, one .xhtml and one
  // .html.
  ASSERT_TRUE(readertest::WriteZip(
      path, {{"mimetype", "application/epub+zip"},
             {"META-INF/container.xml", "<container><rootfile full-path=\"OEBPS/content.opf\"/></container>"},
             {"OEBPS/content.opf", "<package><metadata>opfword</metadata></package>"},
             {"OEBPS/chap1.xhtml", "<html><body><h1>Chapter</h1><p>First epubword</p>"
                                   "<script>scriptword</script></body></html>"},
             {"OEBPS/chap2.html", "<html><body><p>Second page&nbsp;text</p></body></html>"}}));
  CDocxMgr reader;
  std::string text;
  // FTI_OO is passed as the type; the chapters' text is expected without markup, scripts or the
  // package metadata.
  util::Status read = reader.OpenReadAll(path, text, FTI_OO, false);
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_TRUE(Has(text, "First epubword")) << text;
  EXPECT_TRUE(Has(text, "Second page\xC2\xA0text")) << text;
  // The first chapter's text must come before the second's.
  EXPECT_LT(text.find("epubword"), text.find("Second"));
  for (const char* hidden : {"scriptword", "<p>", "opfword", "rootfile"}) EXPECT_FALSE(Has(text, hidden)) << hidden;
}

TEST(GzipReader, TheFileInsideUpToTheCaps) {
  TempDir dir;
  std::string data;
  // capped starts as true so that the check below shows the call clears it for a small file.
  bool capped = true;
  WriteGzip(dir.Path("notes.txt.gz"), "gzword inside\n", 0, ' ');
  util::Status read = fulltext::InflateGzipFile(dir.Path("notes.txt.gz"), data, capped);
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_EQ(data, "gzword inside\n");
  EXPECT_FALSE(capped);

  // A bomb: 100 MiB of one letter compress to about 100 KB; it is read up
  // to 200 times its size, and its tail is never reached.
  WriteGzip(dir.Path("bomb.txt.gz"), "bombstart ", 100 * fulltext::kMiB, 'a', " bombtail");
  read = fulltext::InflateGzipFile(dir.Path("bomb.txt.gz"), data, capped);
  ASSERT_TRUE(read.ok()) << read.ToString();
  EXPECT_TRUE(capped);
  const size_t compressed = std::filesystem::file_size(dir.Path("bomb.txt.gz"));
  // The allowed size is the larger of 1 MiB and kMaxGzipRatio times the compressed size. For
  // example, a compressed file of 100,000 bytes with the ratio of 200 from the comment above
  // allows 20,000,000 bytes.
  EXPECT_LE(data.size(), std::max(fulltext::kMiB, compressed * fulltext::kMaxGzipRatio));
  EXPECT_EQ(data.substr(0, 10), "bombstart ");

  // Data that is not in gzip format fails with a reason rather than being passed through.
  WriteFile(dir.Path("plain.gz"), "not compressed at all");
  read = fulltext::InflateGzipFile(dir.Path("plain.gz"), data, capped);
  EXPECT_FALSE(read.ok());
  EXPECT_FALSE(read.message().empty());

  // Only a final ".gz" is removed, matched without regard to case.
  EXPECT_EQ(fulltext::GzipInnerName("/d/changelog.Debian.gz"), "/d/changelog.Debian");
  EXPECT_EQ(fulltext::GzipInnerName("README.GZ"), "README");

  std::string text;
  int encoding = -1;
  // The explicit length of 6 keeps the embedded NULs. A byte-order mark selects the decoding and
  // is reported in encoding; the UTF-16 little-endian bytes come out as UTF-8, and a UTF-8 mark is
  // removed from the text.
  fulltext::DecodeTextBytes(std::string("\xFF\xFE" "a\0\xE9\0", 6), text, encoding);
  EXPECT_EQ(text, "a\xC3\xA9");
  EXPECT_EQ(encoding, TE_UNICODE16L);
  fulltext::DecodeTextBytes("\xEF\xBB\xBFword", text, encoding);
  EXPECT_EQ(text, "word");
  EXPECT_EQ(encoding, TE_UNICODE8);
}

// cutEnd says the head was cut from a longer file, so a character split at its end is allowed;
// without it, the same bytes count as broken. NUL bytes and malformed UTF-8 make a head binary,
// and so does a NUL character in UTF-16 with a mark.
TEST(TextSniff, TextAndBinaryHeads) {
  struct Case {
    std::string head;
    bool cutEnd;
    bool text;
  } cases[] = {
      {"plain ASCII README\n", false, true},
      {"", false, true},
      {"fran\xC3\xA7" "ais, \xD0\xBF\xD0\xB0\xD0\xBA\xD0\xB5\xD1\x82, \xE3\x83\x91", false, true},
      {std::string("\xFF\xFE" "a\0b\0", 6), false, true},
      {std::string("\xFE\xFF\0a\0b", 6), false, true},
      {std::string("ELF\0\0binary", 11), false, false},
      {std::string("\xFF\xFE" "a\0\0\0", 6), false, false},  // a UTF-16 NUL character
      {"Latin-1 caf\xE9 text", false, false},
      {"\x89PNG\r\n\x1A\n", false, false},
      {"cut at the end \xE3\x83", true, true},   // the block ends inside a character
      {"cut at the end \xE3\x83", false, false}, // the file ends there: broken
      {"overlong \xC0\xAF", false, false},
      {"surrogate \xED\xA0\x80", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(fulltext::LooksLikeText(c.head, c.cutEnd), c.text) << c.head;

  TempDir dir;
  WriteFile(dir.Path("README"), "text without an extension\n");
  WriteFile(dir.Path("blob"), std::string("\x7F" "ELF\0\0\0\0", 8));
  // A long text file is judged by its first block alone.
  WriteFile(dir.Path("long"), std::string(fulltext::kSniffBytes - 1, 'x') + "\xC3\xA9" + std::string(5, '\0'));
  EXPECT_TRUE(fulltext::FileLooksLikeText(dir.Path("README")));
  EXPECT_FALSE(fulltext::FileLooksLikeText(dir.Path("blob")));
  EXPECT_TRUE(fulltext::FileLooksLikeText(dir.Path("long")));
  // A file that cannot be read is not judged to be text.
  EXPECT_FALSE(fulltext::FileLooksLikeText(dir.Path("missing")));
}

// Each blank is replaced by one ASCII space in place, so multi-byte blanks shorten the string. A
// lead byte with nothing after it is left as it is.
TEST(UnicodeBlanks, EveryUnicodeBlankIsOneSpace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"free\xC2\xA0software", "free software"},
      {"a\xE2\x80\x80" "b\xE2\x80\x8A" "c\xE2\x80\xAF" "d\xE2\x81\x9F" "e\xE3\x80\x80" "f\xE1\x9A\x80" "g", "a b c d e f g"},
      {"line\xE2\x80\xA8sep\xC2\x85next", "line sep next"},
      // Letters that share bytes with blanks stay: à (C3 A0), ‘ (E2 80 98).
      {"\xC3\xA0 \xE2\x80\x98x", "\xC3\xA0 \xE2\x80\x98x"},
      {"end\xC2", "end\xC2"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    fulltext::UnicodeBlanksToSpace(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
