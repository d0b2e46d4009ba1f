// Version numbers and their comparison, the version file, the version record
// of the program file, the update log's form and the progress text.
#include <regex>

#include <gtest/gtest.h>

#include "TransferProgress.h"
#include "UpdateVersion.h"
#include "common/TempDir.h"
#include "log/UpdateLog.h"
#include "util/ProgramNames.h"

namespace {

TEST(UpdateVersion, ComparesFourPartsInOrder) {
  struct Case {
    const char* local;
    const char* remote;
    bool current;
  } cases[] = {
      {"5.6.1.0", "5.6.1.0", true},   // equal is current
      {"5.6.1.0", "5.6.1.1", false},  // newer build
      {"5.6.1.0", "5.7.0.0", false},  // newer minor version
      {"5.6.1.0", "5.6.0.9", true},   // older release
      {"5.6.1.0", "5.6.1.10", false}, // parts compare as numbers, not texts
      {"5.6.10.0", "5.6.9.0", true},
      {"5.6.1.0", "5.7.0", false},    // three parts do not parse: update offered
      {"5.6.1.0", "", false},
      {"", "5.6.1.0", false},         // the local version unknown: update offered
      {"5.6.1.0", "5.6.1.0b", true},  // text after the digits is ignored
      {"5.6.1.0", "5.6.1.x", true},   // no digits read as 0
      {"6.0.0.0", "5.9.9.9", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsVersionCurrent(c.local, c.remote), c.current) << c.local << " against " << c.remote;
}

TEST(UpdateVersion, NeedsThreeDots) {
  std::array<int, 4> p{};
  EXPECT_FALSE(ParseVersion("5.7.0", &p));
  EXPECT_FALSE(ParseVersion("5670", &p));
  ASSERT_TRUE(ParseVersion("5.7.0.12", &p));
  EXPECT_EQ(p, (std::array<int, 4>{5, 7, 0, 12}));
}

TEST(UpdateVersion, ReadsTheVersionFile) {
  const std::string hash(64, 'a');
  struct Case {
    std::string text;
    bool ok;
    const char* version;
    const char* installer;
    std::string sha;
  } cases[] = {
      {"Release=5.6.2.0*December 1, 2026*Lookwise56Setup.run#rest is ignored", true, "5.6.2.0", "Lookwise56Setup.run", ""},
      {"Release=5.6.2.0*Dec 1*setup.run*" + std::string(64, 'A') + "#", true, "5.6.2.0", "setup.run", hash},
      {"Release=5.6.2.0*Dec 1*setup.run\r\n#", true, "5.6.2.0", "setup.run", ""},  // the line end before "#"
      {"Release=5.6.2.0*Dec 1*setup.run", false, "", "", ""},   // no "#": empty first line
      {" Release=5.6.2.0*Dec 1*setup.run#", false, "", "", ""}, // "Release=" not at the very start
      {"Version=5.6.2.0*Dec 1*setup.run#", false, "", "", ""},
      {"Release=5.6.2.0*setup.run#", false, "", "", ""},        // one "*" only
      {"Release=5.6.2.0*Dec 1*../../.bashrc#", false, "", "", ""},  // not a plain file name
      {"Release=5.6.2.0*Dec 1*sub/setup.run#", false, "", "", ""},
      {"Release=5.6.2.0*Dec 1*setup.run*abc#", false, "", "", ""},  // not a SHA-256
      {"#Release=5.6.2.0*Dec 1*setup.run", false, "", "", ""},
  };
  for (const Case& c : cases) {
    UpdateConfig config;
    std::string error;
    ASSERT_EQ(ParseUpdateConfig(c.text, &config, &error), c.ok) << c.text << ": " << error;
    if (!c.ok) continue;
    EXPECT_EQ(config.version, c.version);
    EXPECT_EQ(config.installer, c.installer);
    EXPECT_EQ(config.sha256, c.sha);
  }
}

TEST(UpdateVersion, ControlBytesOfTheDateAreEscaped) {
  UpdateConfig config;
  std::string error;
  ASSERT_TRUE(ParseUpdateConfig("Release=5.6.2.0*Dec\x1b[2J 1*setup.run#", &config, &error));
  EXPECT_EQ(config.date, "Dec\\x1B[2J 1");
}

TEST(UpdateVersion, ReadsTheRecordOfTheProgramFile) {
  EXPECT_EQ(ReadProgramFileVersion(LOOKWISE_BIN), kAppVersion);
  testfiles::TempDir dir;
  // The prefix alone (as a program that names it holds it) is no record.
  std::string bytes = std::string("junk") + kVersionRecordPrefix + '\0' + "more" + kVersionRecordPrefix + "5.6.0.9" + '\0';
  EXPECT_EQ(ReadProgramFileVersion(dir.Write("Lookwise56", bytes)), "5.6.0.9");
  EXPECT_EQ(ReadProgramFileVersion(dir.Write("other", "no record here")), "");
  EXPECT_EQ(ReadProgramFileVersion(dir.Path("missing")), "");
}

TEST(UpdateLog, AppendsHeaderAndStampedEntries) {
  testfiles::TempDir dir;
  const std::string path = CUpdateLog::PathIn(dir.Path("") + "/");
  for (int run = 0; run < 2; ++run) {
    CUpdateLog log;
    ASSERT_TRUE(log.Open(path, "Patchrunner", "5.6.1.0"));
    log.Write(run == 0 ? "first run" : "second run");
    // Flushed at once: readable while the log is still open.
    EXPECT_NE(testfiles::ReadFile(path).find(run == 0 ? "first run\r\n" : "second run\r\n"), std::string::npos);
  }
  const std::string text = testfiles::ReadFile(path);
  const std::string header = std::string(97, '*') + "\r\n" + std::string(26, ' ') + "Patchrunner  5.6.1.0\r\n";
  ASSERT_EQ(text.find(header), 0u);
  EXPECT_NE(text.find(header, 1), std::string::npos) << "the second run appends";
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(\r\n[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d\.\d{3}: first run\r\n)")))
      << text;
  EXPECT_LT(text.find("first run"), text.find("second run"));
}

TEST(UpdateLog, StampHasTheStandardDateTimeStart) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(CUpdateLog::Stamp(1607313264, 7), "Mon Dec 07 03:54:24.007");
}

TEST(TransferProgress, StatusNamesBytesTotalRateAndTimeLeft) {
  EXPECT_EQ(FormatTransferStatus(512, 0, 0), "512 bytes");
  EXPECT_EQ(FormatTransferStatus(1 << 20, 3 << 20, 256 * 1024), "1.00 MB of 3.00 MB, 256.00 KB/s, 0:08 left");
  EXPECT_EQ(FormatTransferStatus(0, uint64_t{2} << 30, 100 * 1024), "0 bytes of 2.00 GB, 100.00 KB/s, 5:49:32 left");
  EXPECT_EQ(FormatTransferStatus(3 << 20, 3 << 20, 1024), "3.00 MB of 3.00 MB, 1.00 KB/s");
}

}  // namespace
