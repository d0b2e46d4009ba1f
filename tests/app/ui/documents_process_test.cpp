// Real documents indexed and searched by the real program: HTML without its
// markup, text files without an extension, the file inside a .gz (a bomb
// included), e-books, phrases written with a no-break space, and --max
// showing the best rows of the ranked list.
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "UiFixture.h"
#include "common/ReaderFiles.h"

namespace uitest {
namespace {

class DocumentsProcess : public UiTest {
 protected:
  std::string Docs() const { return tree_ + "docs/"; }

  void Reindex() {
    Outcome run = Run({"/Reindex", tree_});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  }

  std::set<std::string> Found(const std::string& text, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"/Search", Docs(), "--text", text, "--format", "tsv"};
    args.insert(args.end(), more.begin(), more.end());
    Outcome run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> names;
    for (const std::string& n : TsvNames(run.out)) names.insert(n.substr(std::string("docs/").size()));
    return names;
  }

  // Names and relevance values of a search, in the order shown.
  std::vector<std::pair<std::string, double>> Ranked(const std::vector<std::string>& args) {
    Outcome run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::pair<std::string, double>> rows;
    for (const std::string& line : Split(run.out, '\n')) {
      if (line.empty()) continue;
      std::vector<std::string> fields = Split(line, '\t');
      if (fields.size() < 2) continue;
      rows.emplace_back(UnTsv(fields[0]), std::atof(fields[1].c_str()));
    }
    return rows;
  }

  static void Gzip(const std::string& path, const std::string& head, size_t fill = 0,
                   const std::string& tail = "") {
    gzFile gz = gzopen(path.c_str(), "wb9");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, head.data(), static_cast<unsigned>(head.size()));
    const std::string block(1 << 20, 'a');
    for (size_t done = 0; done < fill; done += block.size())
      gzwrite(gz, block.data(), static_cast<unsigned>(std::min(block.size(), fill - done)));
    gzwrite(gz, tail.data(), static_cast<unsigned>(tail.size()));
    gzclose(gz);
  }
};

TEST_F(DocumentsProcess, EachFileIsReadAsItsReaderSeesIt) {
  Write(Docs() + "page.html",
        "<!DOCTYPE html><html><head><title>Firewall guide</title>"
        "<style>body { font-family: verdana; }</style><script>var scriptword = 1;</script></head>"
        "<body><!-- commentword --><p class=\"attrword\">caf&eacute; blockone</p><div>blocktwo</div>"
        "<a href=\"iptables.html\">linked page</a></body></html>");
  Write(Docs() + "README", "an extension-less plainword file\n");
  Write(Docs() + "copyright.Debian", "debianword licence text\n");
  Write(Docs() + "blob", std::string("\x7F" "ELF\0\0\0 binaryword\0", 20));
  Gzip(Docs() + "changelog.Debian.gz", "gzchangeword entry\n");
  Gzip(Docs() + "NEWS.html.gz", "<html><body><p>gzhtmlword</p><script>gzscriptword</script></body></html>");
  Gzip(Docs() + "bomb.txt.gz", "bombstart ", 100u << 20, " bombtail");
  ASSERT_TRUE(readertest::WriteZip(
      Docs() + "book.epub", {{"mimetype", "application/epub+zip"},
                             {"OEBPS/ch1.xhtml", "<html><body><p>epubword chapter</p></body></html>"}}));
  Reindex();

  struct Case {
    const char* word;
    std::set<std::string> files;
  } cases[] = {
      // Markup, scripts, styles, comments and links are not words of a page.
      {"verdana", {}}, {"scriptword", {}}, {"commentword", {}}, {"attrword", {}}, {"iptables", {}}, {"href", {}},
      {"firewall", {"page.html"}}, {"blocktwo", {"page.html"}}, {"caf", {"page.html"}},
      // Text without an extension, or with one no type names; not binaries.
      {"plainword", {"README"}}, {"debianword", {"copyright.Debian"}}, {"binaryword", {}},
      // The file inside a .gz, as its own type; a bomb up to the cap.
      {"gzchangeword", {"changelog.Debian.gz"}}, {"gzhtmlword", {"NEWS.html.gz"}}, {"gzscriptword", {}},
      {"bombstart", {"bomb.txt.gz"}}, {"bombtail", {}},
      {"epubword", {"book.epub"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.word), c.files) << c.word;

  // A second run reads nothing again and finds the same.
  Reindex();
  EXPECT_EQ(Found("plainword"), (std::set<std::string>{"README"}));
  // A text file that becomes binary loses its words.
  Write(Docs() + "README", std::string("plainword\0\0\0", 12));
  Reindex();
  EXPECT_EQ(Found("plainword"), (std::set<std::string>{}));
}

TEST_F(DocumentsProcess, PhraseWithANoBreakSpace) {
  Write(Docs() + "licence.txt", "this is free\xC2\xA0software for all\n");
  Write(Docs() + "page.html", "<html><body><p>Also free&nbsp;software written\n   as HTML</p></body></html>");
  Write(Docs() + "apart.txt", "free beer and software apart\n");
  Reindex();
  EXPECT_EQ(Found("\"free software\""), (std::set<std::string>{"licence.txt", "page.html"}));
  EXPECT_EQ(Found("\"written as html\""), (std::set<std::string>{"page.html"}));
}

TEST_F(DocumentsProcess, MaxShowsTheBestRowsOfTheRankedList) {
  // File pN mentions "partition" N times among 60 words.
  for (int n = 1; n <= 9; ++n) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += i < n ? "partition " : "filler ";
    Write(Docs() + "p" + std::to_string(n) + ".txt", text);
  }
  // Files that hold both words of a phrase, many more often than the three
  // that hold the phrase itself.
  for (int n = 1; n <= 6; ++n) Write(Docs() + "apart" + std::to_string(n) + ".txt", "software beer free beer software beer free");
  for (int n = 1; n <= 3; ++n) Write(Docs() + "phrase" + std::to_string(n) + ".txt",
                                     "free software " + std::string(200, 'x') + " filler filler filler");
  Reindex();

  auto best = Ranked({"/Search", Docs(), "--text", "partition", "--max", "3", "--format", "tsv"});
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(best[0].first, "p9.txt");
  EXPECT_EQ(best[1].first, "p8.txt");
  EXPECT_EQ(best[2].first, "p7.txt");
  auto all = Ranked({"/Search", Docs(), "--text", "partition", "--format", "tsv"});
  ASSERT_EQ(all.size(), 9u);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1].second, all[i].second) << all[i].first;
  EXPECT_EQ(std::vector(all.begin(), all.begin() + 3), best);

  // The phrase check runs before the cut: two rows asked, two shown.
  auto phrase = Ranked({"/Search", Docs(), "--text", "\"free software\"", "--max", "2", "--format", "tsv"});
  ASSERT_EQ(phrase.size(), 2u);
  for (const auto& row : phrase) EXPECT_EQ(row.first.rfind("phrase", 0), 0u) << row.first;
  EXPECT_GE(phrase[0].second, phrase[1].second);

  // The status line says how many were found.
  Outcome run = Run({"/Search", Docs(), "--text", "partition", "--max", "3", "--format", "tsv"});
  EXPECT_NE(run.err.find("3 returned / 9 found"), std::string::npos) << run.err;
}

TEST_F(DocumentsProcess, PhraseWithMaxShowsTheFirstRowsOfTheFullList) {
  // Thirty files hold both words of the phrase, never side by side, most of
  // them more densely than the files that hold the phrase: a search that
  // shows N rows must still find the best N files holding the phrase, in
  // the order of the full list. Two phrase files are alike but for their
  // folders, so their order comes from the folder.
  for (int n = 1; n <= 30; ++n) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += i % 4 == 0 ? "software beer " : i < n + 8 ? "free beer " : "filler ";
    Write(Docs() + "apart/a" + std::to_string(n) + ".txt", text);
  }
  for (int n = 1; n <= 6; ++n) {
    std::string text = "free software";
    for (int i = 0; i < 40; ++i) text += i < 3 * n ? " free" : " filler";
    Write(Docs() + "phrase/p" + std::to_string(n) + ".txt", text);
  }
  for (const char* folder : {"twin-b/", "twin-a/"})
    Write(Docs() + folder + "twin.txt", "free software and software " + std::string(30, 'z') + " filler filler");
  Reindex();

  // Folder below the documents, name and relevance of each row shown.
  auto ranked = [this](const std::vector<std::string>& args) {
    Outcome run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::pair<std::string, double>> rows;
    for (const std::string& line : Split(run.out, '\n')) {
      std::vector<std::string> fields = Split(line, '\t');
      if (fields.size() < 3) continue;
      const std::string path = UnTsv(fields[2]) + UnTsv(fields[0]);
      rows.emplace_back(path.substr(std::min(path.size(), Docs().size())), std::atof(fields[1].c_str()));
    }
    return rows;
  };
  const std::vector<std::string> base = {"/Search", Docs(), "--text", "\"free software\"", "--format", "tsv"};
  const auto all = ranked(base);
  ASSERT_EQ(all.size(), 8u);
  for (const auto& row : all) EXPECT_NE(row.first.rfind("apart/", 0), 0u) << row.first;
  for (int max : {1, 2, 3, 5, 7, 8, 9}) {
    SCOPED_TRACE(max);
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--max", std::to_string(max)});
    const auto first = ranked(args);
    const size_t expected = std::min<size_t>(static_cast<size_t>(max), all.size());
    ASSERT_EQ(first.size(), expected);
    EXPECT_EQ(first, std::vector(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(expected)));
  }
  // The twins stand next to each other, the one of the first folder first.
  size_t twinA = all.size(), twinB = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].first == "twin-a/twin.txt") twinA = i;
    if (all[i].first == "twin-b/twin.txt") twinB = i;
  }
  ASSERT_LT(twinA, all.size());
  EXPECT_EQ(twinB, twinA + 1);
}

}  // namespace
}  // namespace uitest
