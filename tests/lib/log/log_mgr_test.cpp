// The program log: rotation, line format, repeat folding, channels, the
// fallbacks for folders and counters that cannot be used, and writes from
// several threads.
#include "log/LogMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Registry.h"

namespace fs = std::filesystem;

namespace {

// Every test process gets its own configuration, data and temporary
// folders, so the user's registry store and folders are never touched.
class PrivateFolders : public ::testing::Environment {
 public:
  // Runs once before any test. mkdtemp replaces the XXXXXX with a fresh suffix and creates the
  // folder. Each environment variable is then pointed at a subfolder of it, with overwrite on, so
  // that anything the log or the registry store derives from these variables lands inside this
  // root.
  void SetUp() override {
    char pattern[] = "/tmp/lw-log-test-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* sub : {"config", "home", "data", "runtime", "tmp"}) fs::create_directories(root_ / sub);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("LOOKWISE_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    // The temporary-folder fallback test depends on this: it expects the log path to become
    // root/tmp/ when the requested folder cannot be made.
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  // Runs once after all tests. The error_code overload makes a failed removal quiet instead of
  // throwing from teardown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Static, so the fixture and the free helpers below can reach the root without a handle to the
  // environment object.
  static fs::path root_;
};
fs::path PrivateFolders::root_;
// Registering at namespace scope makes SetUp run before the first test. gtest takes ownership of
// the object; kEnv exists only so the call happens at static initialisation.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

// Binary mode, so '\r' bytes come back exactly as written, which the raw file-trace test compares
// byte by byte. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "7/04/24 09:05:01.123 text": month without a leading zero, then day,
// two-digit year, 24-hour time, the counter in three digits.
const std::regex kStampedLine(R"(([1-9]|1[0-2])/(\d\d)/(\d\d) ([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3} (.*))");

// The texts of the stamped lines of a log file; fails on any line that is
// not whole.
std::vector<std::string> LineTexts(const fs::path& path) {
  // getline strips each '\n', and every line must match kStampedLine as a whole. A line that does
  // not match is reported but skipped, so the rest of the file is still collected and compared.
  std::vector<std::string> texts;
  std::string content = ReadFile(path);
  // A missing final newline means the last line was cut off mid-write. An empty file passes this
  // check.
  EXPECT_TRUE(content.empty() || content.back() == '\n') << "last line is not whole";
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, kStampedLine)) {
      ADD_FAILURE() << "not a stamped line: [" << line << "]";
      continue;
    }
    // Group 5 is the trailing (.*): the text after the stamp and its single space.
    texts.push_back(m[5]);
  }
  return texts;
}

// Eleven asterisks with a space on each side, around the text given to the log, as it appears
// after the stamp.
std::string Banner(const std::string& text) { return " *********** " + text + " *********** "; }

class LogMgrTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test gets its own counter and folder, keyed by the test name.
  void SetUp() override {
    // A counter of its own for each test, under the test's name.
    appName_ = std::string("LogTest_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The trailing slash matters: tests build file names by plain string concatenation, e.g.
    // folder_ + "3_Log.txt".
    folder_ = PrivateFolders::root_ / appName_ / "Logs/";
  }
  // The third argument, the app name, also names the counter key; tests read it back under
  // "...\\<appName>\\Log Filename".
  void InitLog(CLogMgr& log) { log.Init(folder_.string(), (PrivateFolders::root_ / appName_).string() + "/", appName_); }

  std::string appName_;
  fs::path folder_;
};

// Each pass uses a fresh CLogMgr, so the count reaches 11 only through the stored counter. Passes
// 1 to 10 give files 1 to 10, and the eleventh wraps to 1.
TEST_F(LogMgrTest, RotatesOverTenFilesAndStartsAgainAtOne) {
  for (int start = 1; start <= 11; ++start) {
    CLogMgr log;
    InitLog(log);
    log.StartLog_Delayed("5.6.1.0");
    log.AlwaysLog("start " + std::to_string(start));
    int expected = start == 11 ? 1 : start;
    EXPECT_EQ(log.GetLogNumber(), expected);
    EXPECT_EQ(log.GetLogFile(), folder_.string() + std::to_string(expected) + "_Log.txt");
  }
  // The eleventh start truncated 1_Log.txt; 2_Log.txt still holds its own run.
  EXPECT_EQ(LineTexts(folder_ / "1_Log.txt"),
            (std::vector<std::string>{Banner("App Startup 5.6.1.0"), "start 11"}));
  // Not overwritten by any later pass, so it still holds the second run's banner and line.
  EXPECT_EQ(LineTexts(folder_ / "2_Log.txt"),
            (std::vector<std::string>{Banner("App Startup 5.6.1.0"), "start 2"}));
  // Rotation wraps before ever reaching 11.
  EXPECT_FALSE(fs::exists(folder_ / "11_Log.txt"));

  // After the wrap the store holds 1, the same number as the file in use.
  uint32_t stored = 0;
  ASSERT_TRUE(platform::RegistryStore::User().GetDword(
      "SOFTWARE\\Quenwick\\" + appName_ + "\\Log Filename", "Log", &stored));
  EXPECT_EQ(stored, 1u);
}

// The largest 32-bit value is stored beforehand; the counter must still come out as 1, not as 0 or
// some overflowed number.
TEST_F(LogMgrTest, CounterOutOfRangeWrapsToOne) {
  ASSERT_TRUE(platform::RegistryStore::User().SetDword(
      "SOFTWARE\\Quenwick\\" + appName_ + "\\Log Filename", "Log", 0xFFFFFFFFu).ok());
  CLogMgr log;
  InitLog(log);
  log.StartLog();
  EXPECT_EQ(log.GetLogNumber(), 1);
}

// Without StartLog_Delayed, the first write starts the log by itself, and the banner then reads
// "Unknown Version".
TEST_F(LogMgrTest, BannerWithoutVersionAndLineFormat) {
  CLogMgr log;
  InitLog(log);
  log.AlwaysLog("hello world");
  std::string content = ReadFile(log.GetLogFile());
  std::istringstream in(content);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  std::smatch m;
  // The second physical line is parsed here directly, so the stamp format is checked on a line
  // known to be the text, not the banner.
  ASSERT_TRUE(std::regex_match(second, m, kStampedLine)) << second;
  EXPECT_EQ(m[5], "hello world");
  EXPECT_EQ(LineTexts(log.GetLogFile()),
            (std::vector<std::string>{Banner("App Startup Unknown Version"), "hello world"}));
}

// Five equal lines give one line plus "### 4 more consecutive times: same text". The count line is
// written only when a different line arrives. Enabling SQL logging writes its own marker line
// first.
TEST_F(LogMgrTest, RepeatedLinesFoldIntoACountLine) {
  CLogMgr log;
  InitLog(log);
  log.EnableSqlLog();
  for (int i = 0; i < 5; ++i) log.AlwaysLog("same text");
  log.AlwaysLog("next text");
  // The SQL channel folds against the same last line.
  log.WriteSqlLog("next text", true);
  log.WriteSqlLog("select 1", true);
  // Application and formatted-character lines never fold.
  log.EnableAppLog();
  log.WriteAppLog("app line");
  log.WriteAppLog("app line");
  log.AlwaysLog_c("char %c", 'x');
  log.AlwaysLog_c("char %c", 'x');
  // printf-style form; "Count=7" lands as ordinary text.
  log.AlwaysLog("Count=%d", 7);
  // Flush with a text writes that text as a closing banner, the file's last line.
  log.Flush("Closing");

  EXPECT_EQ(LineTexts(log.GetLogFile()),
            (std::vector<std::string>{
                Banner("App Startup Unknown Version"),
                "<<Enabled Sql Logging>>",
                "same text",
                "### 4 more consecutive times: same text",
                "next text",
                "### 1 more consecutive times: next text",
                "select 1",
                "<<Enabled App Logging>>",
                "app line",
                "app line",
                "char x",
                "char x",
                "Count=7",
                Banner("Closing"),
            }));
}

// The app and SQL channels start disabled, so their writes are dropped. The file-trace channel is
// enabled here but written to only before, so it too leaves nothing.
TEST_F(LogMgrTest, ChannelsWriteOnlyWhenEnabled) {
  CLogMgr log;
  InitLog(log);
  log.WriteAppLog("app off");
  log.WriteAppLog("app off %d", 1);
  log.WriteSqlLog("sql off", true);
  log.WriteFclLog("fcl off", true);
  log.EnableFclLog();  // writes nothing itself
  EXPECT_FALSE(log.AppLogIsEnabled());
  EXPECT_FALSE(log.SqlLogIsEnabled());
  EXPECT_TRUE(log.FclIsEnabled());
  // Nothing was written, so no file was made and the counter did not move.
  EXPECT_EQ(log.GetLogFile(), "");
  EXPECT_TRUE(fs::is_empty(folder_));
  // No write means no start, so the counter key is never created in the store.
  EXPECT_FALSE(platform::RegistryStore::User().KeyExists("SOFTWARE\\Quenwick\\" + appName_ + "\\Log Filename"));
  // Neither form of Flush creates a file when no log has been started.
  log.Flush("banner before any file");
  log.Flush();
  EXPECT_TRUE(fs::is_empty(folder_));
}

// Unstamped file-trace writes go out as raw bytes with no newline added, so "abc" and "def\r" join
// into "abcdef\r". The stamped write then begins immediately after, on that same physical line.
TEST_F(LogMgrTest, FileTraceWithoutStampIsRawText) {
  CLogMgr log;
  InitLog(log);
  log.EnableFclLog();
  log.WriteFclLog("abc", false);
  log.WriteFclLog("def\r", false);
  log.WriteFclLog("stamped", true);
  std::string content = ReadFile(log.GetLogFile());
  std::string banner = Banner("App Startup Unknown Version") + "\n";
  size_t end = content.find(banner);
  ASSERT_NE(end, std::string::npos);
  std::string rest = content.substr(end + banner.size());
  ASSERT_EQ(rest.substr(0, 7), "abcdef\r");
  std::smatch m;
  // After the 7 raw bytes, the rest must be exactly one stamped line ending in '\n'.
  std::string tail = rest.substr(7);
  ASSERT_EQ(tail.back(), '\n');
  tail.pop_back();
  ASSERT_TRUE(std::regex_match(tail, m, kStampedLine)) << tail;
  EXPECT_EQ(m[5], "stamped");
}

// Strings of two characters or fewer are left alone. Otherwise one trailing "\n" or "\r\n" is
// removed, e.g. "ab\r\n" becomes "ab" but "ab\n\n" only becomes "ab\n". A bare '\r' is kept.
TEST(LogMgrTrim, TrimTrailingNewline) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"\r\n", "\r\n"},  // not longer than two characters
      {"a\n", "a\n"},
      {"ab\r\n", "ab"},
      {"abc\n", "abc"},
      {"ab\n\n", "ab\n"},  // one line end only
      {"ab\r", "ab\r"},    // a lone carriage return stays
      {"abc", "abc"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    CLogMgr::TrimTrailingNewline(text);
    EXPECT_EQ(text, c.out) << "input [" << c.in << "]";
  }
}

// Each call writes "<prefix>priority is <name>". Values outside the table, such as 3 or 0x20000,
// give "UNKNOWN PRIORITY_CLASS".
TEST_F(LogMgrTest, ThreadPriorityNames) {
  const struct {
    int priority;
    const char* name;
  } cases[] = {
      {0, "THREAD_PRIORITY_NORMAL"},
      {1, "THREAD_PRIORITY_ABOVE_NORMAL"},
      {2, "THREAD_PRIORITY_HIGHEST"},
      {15, "THREAD_PRIORITY_TIME_CRITICAL"},
      {0x10000, "THREAD_MODE_BACKGROUND_BEGIN"},
      {-15, "THREAD_PRIORITY_IDLE"},
      {-2, "THREAD_PRIORITY_LOWEST"},
      {-1, "THREAD_PRIORITY_BELOW_NORMAL"},
      {0x20000, "UNKNOWN PRIORITY_CLASS"},
      {3, "UNKNOWN PRIORITY_CLASS"},
  };
  CLogMgr log;
  InitLog(log);
  std::vector<std::string> expected{Banner("App Startup Unknown Version")};
  int i = 0;
  for (const auto& c : cases) {
    std::string prefix = "Step" + std::to_string(i++) + " ";
    log.LogThreadPriority(c.priority, prefix);
    expected.push_back(prefix + "priority is " + c.name);
  }
  log.LogThreadPriority_Error();
  auto texts = LineTexts(log.GetLogFile());
  // One extra line comes from LogThreadPriority_Error, checked separately because its number is
  // not fixed.
  ASSERT_EQ(texts.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end() - 1), expected);
  EXPECT_TRUE(std::regex_match(texts.back(), std::regex(R"(SetTreadPriority=-?\d+)"))) << texts.back();
}

// A folder below a plain file cannot be created. Init must then fall back to the folder named by
// TMPDIR while keeping the app path exactly as given.
TEST_F(LogMgrTest, FolderThatCannotBeMadeFallsBackToTemporaryFolder) {
  // A folder below a plain file can never be created, not even by root.
  fs::path blocker = PrivateFolders::root_ / appName_ / "not-a-folder";
  fs::create_directories(blocker.parent_path());
  std::ofstream(blocker) << "x";
  CLogMgr log;
  log.Init((blocker / "Logs/").string(), "/nowhere/", appName_);
  const std::string tmp = (PrivateFolders::root_ / "tmp").string() + "/";
  EXPECT_EQ(log.GetLogPath(), tmp);
  EXPECT_EQ(log.GetAppPath(), "/nowhere/");
  log.AlwaysLog("still logging");
  EXPECT_EQ(log.GetLogFile(), tmp + std::to_string(log.GetLogNumber()) + "_Log.txt");
  auto texts = LineTexts(log.GetLogFile());
  // Three lines: the banner, a line naming the folder that failed, then the text.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[1].find((blocker / "Logs/").string()), std::string::npos) << texts[1];
  EXPECT_EQ(texts[2], "still logging");
}

// A store whose file can never be written: the counter cannot be kept.
fs::path BrokenStoreFile(const std::string& appName) {
  fs::path blocker = PrivateFolders::root_ / appName / "store-blocker";
  fs::create_directories(blocker.parent_path());
  std::ofstream(blocker) << "x";
  return blocker / "registry";
}

// When the counter cannot be stored, the log uses number 21. The middle line, between the banner
// and "line", is not checked here.
TEST_F(LogMgrTest, CounterThatCannotBeKeptGivesLog21) {
  // Declared before log, so it is destroyed after it; the manager only gets its address.
  platform::RegistryStore broken(BrokenStoreFile(appName_).string());
  CLogMgr log;
  InitLog(log);
  // Swapped in after Init but before the first write, which is when the counter is read.
  log.UseRegistry(&broken);
  log.AlwaysLog("line");
  EXPECT_EQ(log.GetLogNumber(), 21);
  EXPECT_EQ(log.GetLogFile(), folder_.string() + "21_Log.txt");
  auto texts = LineTexts(folder_ / "21_Log.txt");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], Banner("App Startup Unknown Version"));
  EXPECT_EQ(texts[2], "line");
}

// The store file holds text it cannot parse. The first manager reports this on one line mentioning
// "registry store" and restarts the counter at 1.
TEST_F(LogMgrTest, DamagedRegistryStoreIsReportedOnce) {
  const fs::path file = PrivateFolders::root_ / appName_ / "registry";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "not a registry store\n";
  platform::RegistryStore damaged(file.string());

  CLogMgr first;
  InitLog(first);
  first.UseRegistry(&damaged);
  first.AlwaysLog("after");
  EXPECT_EQ(first.GetLogNumber(), 1);  // the counter starts afresh
  auto texts = LineTexts(first.GetLogFile());
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[1].find("registry store"), std::string::npos) << texts[1];
  EXPECT_EQ(texts[2], "after");

  // A second manager on the same store continues at 2 and writes no report, so the first start
  // left a readable counter behind.
  CLogMgr second;
  InitLog(second);
  second.UseRegistry(&damaged);
  second.AlwaysLog("after");
  EXPECT_EQ(second.GetLogNumber(), 2);
  EXPECT_EQ(LineTexts(second.GetLogFile()),
            (std::vector<std::string>{Banner("App Startup Unknown Version"), "after"}));
}

// The broken store forces file 21, which this test holds under an exclusive flock. LOCK_NB makes
// the test's own lock fail at once instead of waiting.
TEST_F(LogMgrTest, FileHeldByAnotherProcessIsLeftAloneAndLoggingGoesOn) {
  platform::RegistryStore broken(BrokenStoreFile(appName_).string());
  fs::create_directories(folder_);
  const fs::path held = folder_ / "21_Log.txt";
  std::ofstream(held) << "another process's log\n";
  int fd = ::open(held.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

  CLogMgr log;
  InitLog(log);
  log.UseRegistry(&broken);
  log.AlwaysLog("lost line");
  log.AlwaysLog("another lost line");
  // The writes return, but no file is adopted, and the held file's contents stay untouched.
  EXPECT_EQ(log.GetLogFile(), "");
  EXPECT_EQ(ReadFile(held), "another process's log\n");
  ::close(fd);
}

// 21_Log.txt is a symbolic link to another file. The log must not write through it: its file name
// stays empty and the target keeps its text.
TEST_F(LogMgrTest, PlantedLinkIsNotFollowed) {
  platform::RegistryStore broken(BrokenStoreFile(appName_).string());
  fs::create_directories(folder_);
  const fs::path victim = PrivateFolders::root_ / appName_ / "victim.txt";
  std::ofstream(victim) << "keep me\n";
  fs::create_symlink(victim, folder_ / "21_Log.txt");

  CLogMgr log;
  InitLog(log);
  log.UseRegistry(&broken);
  log.AlwaysLog("line");
  EXPECT_EQ(log.GetLogFile(), "");
  EXPECT_EQ(ReadFile(victim), "keep me\n");
}

// Four threads each send 400 distinct lines, spread over all four channels by i % 4. The 64
// repeated letters make lines long enough for an interleaved write to show up as a broken line.
TEST_F(LogMgrTest, ThreadsWriteWholeLines) {
  CLogMgr log;
  InitLog(log);
  log.EnableAppLog();
  log.EnableSqlLog();
  log.EnableFclLog();
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                           std::string(64, static_cast<char>('a' + t));
        switch (i % 4) {
          case 0: log.AlwaysLog(text); break;
          case 1: log.WriteAppLog(text); break;
          case 2: log.WriteSqlLog(text, i % 8 == 2); break;
          case 3: log.WriteFclLog(text, true); break;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  log.Flush();

  auto texts = LineTexts(log.GetLogFile());
  // A multiset, so a line written twice shows as a count of 2 rather than passing unnoticed.
  std::multiset<std::string> seen(texts.begin(), texts.end());
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                         std::string(64, static_cast<char>('a' + t));
      EXPECT_EQ(seen.count(text), 1u) << text;
    }
  }
  // 1600 texts plus the banner and the App and Sql enabling lines; the Fcl enable writes nothing.
  EXPECT_EQ(texts.size(), 3u + kThreads * kLines);  // banner and the two enabling lines
}

// Local time is UTC for the stamps a test reads; the zone before is put back.
class UtcZone {
 public:
  // Saves TZ, sets UTC0 and calls tzset so local-time conversion picks it up. The destructor
  // restores the old value, or unsets TZ if there was none.
  UtcZone() {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    if (had_) old_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// The stamps of a log's lines, "7/04/24 09:05:01.123", in file order.
std::vector<std::string> LineStamps(const fs::path& path) {
  std::vector<std::string> stamps;
  std::istringstream in(ReadFile(path));
  std::string line;
  const std::regex stamp(R"((\d+/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}) .*)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, stamp)) stamps.push_back(m[1]);
  }
  return stamps;
}

// Each clock reading takes the next case. The first reading goes to the banner: at 500 ms after
// 1000 the stamp stays at 02.000, after going back an hour it stays at 02.001, and at 2500 it
// moves on to 03.500.
TEST_F(LogMgrTest, StampsFollowOneClockAndNeverGoBack) {
  UtcZone utc;
  using std::chrono::milliseconds;
  // 7/04/24 09:05:01.000 UTC, then the clock as a test sets it: forward,
  // across a second, half a second back, on, an hour back, on again.
  const auto base = std::chrono::system_clock::time_point(std::chrono::seconds(1720083901));
  struct Case {
    long long offsetMs;
    const char* stamp;
  };
  const std::vector<Case> cases = {
      {0, "7/04/24 09:05:01.000"},        // the banner
      {999, "7/04/24 09:05:01.999"},
      {1000, "7/04/24 09:05:02.000"},     // milliseconds start again with the second
      {500, "7/04/24 09:05:02.000"},      // the clock went back: the time stays
      {1001, "7/04/24 09:05:02.001"},
      {-3600000, "7/04/24 09:05:02.001"},
      {2500, "7/04/24 09:05:03.500"},
  };
  size_t next = 0;
  CLogMgr log;
  InitLog(log);
  // std::min keeps the index in range if the log reads the clock more times than there are cases,
  // repeating the last offset.
  log.UseClock([&] { return base + milliseconds(cases[std::min(next++, cases.size() - 1)].offsetMs); });
  // Starts at 1 because case 0 is the banner's reading.
  for (size_t i = 1; i < cases.size(); ++i) log.AlwaysLog("line " + std::to_string(i));
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.stamp);
  EXPECT_EQ(LineStamps(log.GetLogFile()), expected);
}

// Lines about 300 µs apart for 2.1 s, so the real seconds turn over at least once during the run.
TEST_F(LogMgrTest, RealClockLinesNeverGoBackAcrossSeconds) {
  UtcZone utc;
  CLogMgr log;
  InitLog(log);
  // About two seconds of lines, so that seconds turn over between them.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2100);
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    log.AlwaysLog("line " + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  const std::vector<std::string> stamps = LineStamps(log.GetLogFile());
  ASSERT_GT(stamps.size(), 100u);
  // Within one day and one month (UTC), the text orders as the time does
  // once the fields are read as numbers.
  auto key = [](const std::string& s) {
    int mon, day, year, h, m, sec, ms;
    std::sscanf(s.c_str(), "%d/%d/%d %d:%d:%d.%d", &mon, &day, &year, &h, &m, &sec, &ms);
    return std::vector<int>{year, mon, day, h, m, sec, ms};
  };
  int secondsTurned = 0;
  for (size_t i = 1; i < stamps.size(); ++i) {
    ASSERT_LE(key(stamps[i - 1]), key(stamps[i])) << "line " << i << " goes back: " << stamps[i - 1] << " then "
                                                  << stamps[i];
    // Index 5 is the seconds field.
    if (key(stamps[i - 1])[5] != key(stamps[i])[5]) ++secondsTurned;
  }
  EXPECT_GE(secondsTurned, 1);
}

}  // namespace
