// Office documents and PDFs indexed by the real program: the words of every
// page, sheet and slide are found with /Search --text, documents that cannot
// be read (password, damage) keep their names and ":noopen" without
// stopping the walk, and without any office program Word documents do the
// same. The reader kind of .pdf can be switched in an existing index.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/RunProgram.h"
#include "common/TestDb.h"
#include "db/AdoDb.h"
#include "common/ReaderFiles.h"
#include "common/OfficeDocuments.h"

namespace fs = std::filesystem;

namespace {

class DocumentReadersProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = home_.Dir() + "tree/";
    fs::create_directories(tree_);
  }
  testprog::Outcome Run(const std::vector<std::string>& args) { return testprog::RunLookwise(args, home_.Dir()); }
  void Index() {
    testprog::Outcome run = Run({"/Paths", "add", tree_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Reindex();
  }
  void Reindex() {
    testprog::Outcome run = Run({"/Reindex", tree_});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  }
  // Names of the files that /Search finds for `text`.
  std::set<std::string> Found(const std::string& text) {
    testprog::Outcome run = Run({"/Search", tree_, "--text", text, "--format", "tsv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> names;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) names.insert(line.substr(0, line.find('\t')));
    return names;
  }

  testdb::TempHome home_;
  std::string tree_;
};

using Names = std::set<std::string>;

TEST_F(DocumentReadersProcess, WordsOfEveryPageSheetAndSlideAreFound) {
  ASSERT_TRUE(officetest::MakeOfficeDocuments(tree_, home_.Dir() + "maker-profile")) << "LibreOffice is needed";
  for (const char* source : {"memo.txt", "budget.csv", "slides.fodp"}) fs::remove(tree_ + source);
  testfiles::WriteFile(tree_ + "zz-after.txt", "wombat");
  Index();

  EXPECT_EQ(Found("quokka"), (Names{"memo.doc", "memo.docx", "memo.odt", "memo.rtf"}));
  for (const char* page : {"ibis", "jackal", "koala"}) EXPECT_EQ(Found(page), Names{"pages.pdf"}) << page;
  EXPECT_EQ(Found("mango"), (Names{"budget.ods", "budget.xls", "budget.xlsx"}));
  for (const char* slide : {"walrus", "pelican"})
    EXPECT_EQ(Found(slide), (Names{"slides.odp", "slides.ppt", "slides.pptx"})) << slide;
  // Unreadable documents keep their names and are marked; the walk went on.
  EXPECT_EQ(Found(":noopen"), (Names{"cut.doc", "cut.ppt", "cut.xls", "locked.doc", "locked.ppt", "locked.xls"}));
  EXPECT_EQ(Found("locked"), (Names{"locked.doc", "locked.ppt", "locked.xls"}));
  EXPECT_EQ(Found("wombat"), Names{"zz-after.txt"});
}

TEST_F(DocumentReadersProcess, WithoutTheOfficeWordDocumentsKeepTheirNames) {
  setenv("LOOKWISE_OFFICE", (home_.Dir() + "no-office").c_str(), 1);
  testfiles::WriteFile(tree_ + "report.doc", "zebra stripes");
  testfiles::WriteFile(tree_ + "notes.txt", "zebra notes");
  Index();
  unsetenv("LOOKWISE_OFFICE");
  EXPECT_EQ(Found("zebra"), Names{"notes.txt"});
  EXPECT_EQ(Found("report"), Names{"report.doc"});
  EXPECT_EQ(Found(":noopen"), Names{"report.doc"});
}

TEST_F(DocumentReadersProcess, AnIndexSwitchedToThePageReaderReadsItsPdfsAgain) {
  // Plain content streams: the program's own stream reader finds no text in
  // them, the page reader does.
  testfiles::WriteFile(tree_ + "manual.pdf", readertest::PagedPdf({{"aardvark intro"}, {"ligature chapter"}}));
  testprog::Outcome run = Run({"/Paths", "add", tree_});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto setPdfKind = [&](int kind) {
    MAdoDb db;
    ASSERT_TRUE(db.OpenConn("Provider=SQLite;Data Source=" + home_.Lookwise() + "LwFs40.sdf"));
    EXPECT_TRUE(db.Exec_NoRowCt("UPDATE Extension SET FtsAppID=" + std::to_string(kind) + " WHERE ExtText='.pdf'", Report::kSilent));
  };
  setPdfKind(1000);  // an index that chose the stream reader
  Reindex();
  EXPECT_EQ(Found("aardvark"), Names{});
  EXPECT_EQ(Found(":noopen"), Names{"manual.pdf"});

  setPdfKind(200);  // the file-type settings switch it; the next reindex reads the PDFs again
  Reindex();
  EXPECT_EQ(Found("aardvark"), Names{"manual.pdf"});
  EXPECT_EQ(Found("ligature"), Names{"manual.pdf"});
  EXPECT_EQ(Found(":noopen"), Names{});
}

// The libraries of the readers are loaded when a file first needs them; one
// that cannot be loaded stops only the files that need it: they keep their
// names and ":noopen", the log names the package to install, the other
// files are read, and once the library is back a changed file is read.
TEST_F(DocumentReadersProcess, AMissingReaderLibraryStopsOnlyTheFilesThatNeedIt) {
  const std::string docx = tree_ + "report.docx";
  ASSERT_TRUE(readertest::WriteZip(
      docx, {{"word/document.xml", "<w:document><w:body><w:p><w:r><w:t>zebra report</w:t></w:r></w:p></w:body></w:document>"}}));
  testfiles::WriteFile(tree_ + "page.html", "<html><body><p>zebra page</p></body></html>");
  gzFile gz = gzopen((tree_ + "notes.txt.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_GT(gzputs(gz, "zebra notes\n"), 0);
  ASSERT_EQ(gzclose(gz), Z_OK);
  testfiles::WriteFile(tree_ + "plain.txt", "zebra plain");
  const struct {
    const char* variable;
    const char* package;
  } libraries[] = {{"LOOKWISE_LIBZIP", "libzip4"}, {"LOOKWISE_LIBXML2", "libxml2"}, {"LOOKWISE_LIBZ", "zlib1g"}};
  for (const auto& library : libraries) setenv(library.variable, (home_.Dir() + "gone.so").c_str(), 1);
  Index();
  for (const auto& library : libraries) unsetenv(library.variable);

  EXPECT_EQ(Found("zebra"), Names{"plain.txt"});
  EXPECT_EQ(Found(":noopen"), (Names{"notes.txt.gz", "page.html", "report.docx"}));
  std::string log;
  for (const fs::directory_entry& file : fs::directory_iterator(home_.Lookwise() + "Logs")) {
    std::ifstream in(file.path());
    log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(log.find(home_.Dir() + "gone.so cannot be loaded"), std::string::npos) << log;
  for (const auto& library : libraries)
    EXPECT_NE(log.find(std::string("install the package ") + library.package), std::string::npos) << log;

  // With the libraries back the same files are read once they change.
  const auto later = fs::file_time_type::clock::now() + std::chrono::seconds(5);
  for (const char* name : {"report.docx", "page.html", "notes.txt.gz"}) fs::last_write_time(tree_ + name, later);
  Reindex();
  EXPECT_EQ(Found("zebra"), (Names{"notes.txt.gz", "page.html", "plain.txt", "report.docx"}));
  EXPECT_EQ(Found(":noopen"), Names{});
}

}  // namespace
