// The Word, Excel and PowerPoint readers with the real office program:
// the text layout of each kind from every format routed to it, documents
// that fail (password, damage, missing), the office restarted after it
// died, a hanging document abandoned at the time-out (a stand-in helper),
// and the texts without any office program.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/OfficeDocuments.h"
#include "common/TempDir.h"
#include "readers/OfficeReaders.h"

namespace {

using fulltext::COfficeProcess;
using fulltext::OfficeOptions;

const std::string kStars = "***************************";

TEST(OfficeReaders, EachKindLaidOutAndFailuresThatDoNotStopTheOffice) {
  testfiles::TempDir dir;
  const std::string docs = dir.Path("docs") + "/";
  std::filesystem::create_directories(docs);
  ASSERT_TRUE(officetest::MakeOfficeDocuments(docs, dir.Path("maker-profile"))) << "LibreOffice is needed";

  OfficeOptions options;
  options.profileRoot = dir.Path("profiles");
  // A profile left by a process that is gone is cleared away.
  std::filesystem::create_directories(dir.Path("profiles/profile-999999999-0/user"));
  auto office = std::make_shared<COfficeProcess>(options);
  CWordMgr word(office);
  CExcelMgr excel(office);
  CPptMgr ppt(office);
  ASSERT_TRUE(word.IsInstalled());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("profiles/profile-999999999-0")));
  const pid_t firstOffice = office->OfficePid();
  ASSERT_GT(firstOffice, 0);

  std::string text;
  util::Status read;
  for (const char* name : {"memo.doc", "memo.rtf", "memo.docx", "memo.odt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE((read = word.OpenReadAll(docs + name, text, ".doc")).ok()) << read.ToString();
    EXPECT_EQ(text, "Alpha zebra line\r\nSecond paragraph quokka");
  }
  for (const char* name : {"budget.xls", "budget.xlsx", "budget.ods"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE((read = excel.OpenReadAll(docs + name, text)).ok()) << read.ToString();
    // The empty row adds nothing; every value is followed by a comma.
    EXPECT_EQ(text, kStars + " Sheet [budget] " + kStars + "\r\nname,count,\r\nkiwi,3,\r\nmango,4.5,\r\n");
  }
  for (const char* name : {"slides.ppt", "slides.pptx", "slides.odp"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE((read = ppt.OpenReadAll(docs + name, text, false)).ok()) << read.ToString();
    EXPECT_EQ(text, "\r\n" + kStars + " Slide [1] " + kStars + "\r\nFirst slide walrus bullet narwhal \r\n" + kStars +
                        " Slide [2] " + kStars + "\r\nSecond slide pelican ");
  }

  // Password and damage fail with a reason; the office stays up for the next file.
  struct Bad {
    const char* name;
    int kind;
  };
  for (const Bad& bad : {Bad{"locked.doc", 0}, Bad{"cut.doc", 0}, Bad{"locked.xls", 1}, Bad{"cut.xls", 1},
                         Bad{"locked.ppt", 2}, Bad{"cut.ppt", 2}}) {
    SCOPED_TRACE(bad.name);
    const std::string path = docs + bad.name;
    read = bad.kind == 0 ? word.OpenReadAll(path, text, ".doc")
           : bad.kind == 1 ? excel.OpenReadAll(path, text)
                           : ppt.OpenReadAll(path, text, false);
    EXPECT_FALSE(read.ok()) << text;
    EXPECT_NE(read.message().find("document"), std::string::npos) << read.ToString();
    if (bad.kind == 2) {
      EXPECT_EQ(read.message().rfind("CPptMgr caught e: ", 0), 0u) << read.ToString();
    }
  }
  EXPECT_EQ(office->OfficePid(), firstOffice);
  EXPECT_FALSE((read = word.OpenReadAll(docs + "missing.doc", text, ".doc")).ok());
  EXPECT_NE(read.message().find("No such file"), std::string::npos) << read.ToString();

  // The office dies between two documents: the next one starts it again.
  ASSERT_EQ(kill(firstOffice, SIGKILL), 0);
  EXPECT_TRUE((read = excel.OpenReadAll(docs + "budget.xls", text)).ok()) << read.ToString();
  EXPECT_NE(text.find("mango,4.5,"), std::string::npos);
  EXPECT_GT(office->OfficePid(), 0);
  EXPECT_NE(office->OfficePid(), firstOffice);

  // Closing removes the private profile.
  office->Stop();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("profiles")));
}

TEST(OfficeReaders, HangingDocumentIsAbandonedAtTheTimeOut) {
  testfiles::TempDir dir;
  const std::string doc = dir.Write("hangs.doc", "any bytes");
  OfficeOptions options;
  // A stand-in for an office that never finishes a document.
  options.helper = {"/bin/sh", "-c", "echo READY $$; exec sleep 600", "sh"};
  options.office = "/bin/sh";
  options.timeoutMs = 1000;
  options.profileRoot = dir.Path("profiles");
  auto office = std::make_shared<COfficeProcess>(options);
  CWordMgr word(office);
  std::string text;
  util::Status read;

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE((read = word.OpenReadAll(doc, text, ".doc")).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(read.message().find("took longer than 1 seconds"), std::string::npos) << read.ToString();
  const pid_t abandoned = office->OfficePid();
  EXPECT_EQ(abandoned, 0) << "the office is killed";
  EXPECT_FALSE(office->IsRunning());

  // The next document gets a fresh helper, which hangs again.
  EXPECT_FALSE((read = word.OpenReadAll(doc, text, ".doc")).ok());
  EXPECT_NE(read.message().find("took longer than"), std::string::npos) << read.ToString();
}

TEST(OfficeReaders, WithoutTheOfficeProgramEachReaderFailsWithItsText) {
  testfiles::TempDir dir;
  const std::string doc = dir.Write("memo.doc", "any bytes");
  OfficeOptions options;
  options.office = dir.Path("no-such-office");
  options.profileRoot = dir.Path("profiles");
  auto office = std::make_shared<COfficeProcess>(options);
  CWordMgr word(office);
  CExcelMgr excel(office);
  CPptMgr ppt(office);
  EXPECT_FALSE(word.IsInstalled());
  std::string text;
  util::Status read;
  EXPECT_FALSE((read = word.OpenReadAll(doc, text, ".doc")).ok());
  EXPECT_EQ(read.message().rfind("Cannot invoke Word. (Please verify you have Word 2000 or newer installed)", 0), 0u)
      << read.ToString();
  EXPECT_FALSE((read = excel.OpenReadAll(doc, text)).ok());
  EXPECT_EQ(read.message().rfind("Cannot invoke Excel. (Please verify you have Excel 2000 or newer installed)", 0), 0u)
      << read.ToString();
  EXPECT_FALSE((read = ppt.OpenReadAll(doc, text, false)).ok());
  EXPECT_EQ(read.message().rfind("Cannot invoke PowerPoint. (Please verify you have PowerPoint 2000 or newer installed)", 0), 0u)
      << read.ToString();
}

}  // namespace
