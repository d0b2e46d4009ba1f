// The program log: rotation over ten numbered files, time-stamped lines and
// the folding of repeated lines. One mutex serialises every write, because
// the indexing and watcher threads share the object with the main thread.
#include "log/LogMgr.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "log/LogFile.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "util/Format.h"

namespace {

constexpr int kLogFileCount = 10;
// The number used when the rotation counter cannot be kept.
constexpr int kNoCounterLogNumber = 21;
constexpr const char* kLogBaseName = "Log";

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// True when the folder exists (made here if missing) and files can be
// created in it.
bool MakeWritableFolder(const std::string& folder) {
  if (folder.empty()) return false;
  // Logs name the user's files: a folder made here is private (0700).
  std::error_code ec;
  platform::MakeFolders(folder).IgnoreError();
  if (!std::filesystem::is_directory(folder, ec)) return false;
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// A line's stamp: the local time as "7/04/24 09:05:01.123" (month without a
// leading zero), seconds and milliseconds both taken from `when`.
std::string StampText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(when);
  const int ms = static_cast<int>(duration_cast<milliseconds>(when - secs).count());
  std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  localtime_r(&t, &tm);
  return StrFormat("%d/%02d/%02d %02d:%02d:%02d.%03d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, tm.tm_hour,
                   tm.tm_min, tm.tm_sec, ms);
}

const char* PriorityName(int priority) {
  switch (priority) {
    case platform::THREAD_PRIORITY_NORMAL: return "THREAD_PRIORITY_NORMAL";
    case platform::THREAD_PRIORITY_ABOVE_NORMAL: return "THREAD_PRIORITY_ABOVE_NORMAL";
    case platform::THREAD_PRIORITY_HIGHEST: return "THREAD_PRIORITY_HIGHEST";
    case platform::THREAD_PRIORITY_TIME_CRITICAL: return "THREAD_PRIORITY_TIME_CRITICAL";
    case platform::THREAD_MODE_BACKGROUND_BEGIN: return "THREAD_MODE_BACKGROUND_BEGIN";
    case platform::THREAD_PRIORITY_IDLE: return "THREAD_PRIORITY_IDLE";
    case platform::THREAD_PRIORITY_LOWEST: return "THREAD_PRIORITY_LOWEST";
    case platform::THREAD_PRIORITY_BELOW_NORMAL: return "THREAD_PRIORITY_BELOW_NORMAL";
    default: return "UNKNOWN PRIORITY_CLASS";
  }
}

// Advances the rotation counter of `appName` and returns the number of the
// file to write: 1..10 in turn, or 21 when the counter cannot be kept (then
// the failure says why).
util::StatusOr<int> NextLogNumber(platform::RegistryStore& store, const std::string& appName) {
  const std::string key = "SOFTWARE\\Quenwick\\" + appName + "\\Log Filename";
  uint32_t last = 0;
  if (util::Status made = store.CreateKey(key); !made.ok()) return made;
  if (!store.GetDword(key, "Log", &last)) last = 0;
  int64_t next = static_cast<int64_t>(last) + 1;
  if (next > kLogFileCount) next = 1;
  if (util::Status kept = store.SetDword(key, "Log", static_cast<uint32_t>(next)); !kept.ok()) return kept;
  return static_cast<int>(next);
}

}  // namespace

struct CLogMgr::Impl {
  std::mutex mu;  // guards everything below but the three switches

  int logNumber = 0;
  std::atomic<bool> appLog{false};
  std::atomic<bool> sqlLog{false};
  std::atomic<bool> fclLog{false};
  std::string appName;
  std::string lastLine;
  int repeatCount = 0;
  std::unique_ptr<LogFile> file;
  std::string logFolder;
  std::string appFolder;
  std::string version;

  // Set once the log has been started, whether or not a file came of it, so
  // that a log that cannot be opened neither advances the counter nor waits
  // for a busy file again on every later write.
  bool started = false;
  std::string logFile;
  std::string requestedFolder;  // the folder Init was given, when it had to be replaced
  platform::RegistryStore* registry = nullptr;
  CLogMgr::Clock clock;
  // The time of the last line: a wall clock set back (by hand or by time
  // synchronisation) stamps the next lines with this time until it has
  // caught up, so that the lines of a file never go backwards.
  std::chrono::system_clock::time_point lastStamp{};

  std::chrono::system_clock::time_point Now();

  void Start();
  void WriteStamped(const std::string& text, bool flush);
  void WriteFolded(const std::string& line, bool flush);
  void WriteBanner(const std::string& text);
};

void CLogMgr::Impl::Start() {
  if (started) return;
  started = true;

  platform::RegistryStore& store = registry ? *registry : platform::RegistryStore::User();
  const util::StatusOr<int> counted = NextLogNumber(store, appName);
  logNumber = counted.ok() ? *counted : kNoCounterLogNumber;

  if (logFolder.empty()) logFolder = platform::TempFolder();
  const std::string path = logFolder + StrFormat("%d_%s.txt", logNumber, kLogBaseName);
  util::StatusOr<std::unique_ptr<LogFile>> created = LogFile::Create(path);
  if (!created.ok()) return;  // carry on without a log; nothing else can report it
  file = std::move(*created);
  logFile = path;

  WriteBanner("App Startup " + (version.empty() ? std::string("Unknown Version") : version));
  if (!requestedFolder.empty()) {
    WriteFolded("CLogMgr::Init, cannot write the log folder " + requestedFolder +
                    ", logging to " + logFolder + " instead",
                true);
  }
  if (logNumber == kNoCounterLogNumber) {
    WriteFolded("CLogMgr::StartLog, cannot keep the log number in " + store.File() + ": " +
                    counted.status().message(),
                true);
  }
  const std::string corruption = store.TakeCorruptionNote();
  if (!corruption.empty()) WriteFolded("CLogMgr::StartLog, registry store: " + corruption, true);
}

std::chrono::system_clock::time_point CLogMgr::Impl::Now() {
  const auto now = clock ? clock() : std::chrono::system_clock::now();
  if (now > lastStamp) lastStamp = now;
  return lastStamp;
}

void CLogMgr::Impl::WriteStamped(const std::string& text, bool flush) {
  if (!file) return;
  file->Write(StampText(Now()) + " " + text + "\n");
  if (flush) file->Flush();
}

void CLogMgr::Impl::WriteFolded(const std::string& line, bool flush) {
  if (!file) return;
  if (line == lastLine) {
    ++repeatCount;
    return;
  }
  if (repeatCount > 0) {
    WriteStamped(StrFormat("### %d more consecutive times: %s", repeatCount, lastLine.c_str()),
                 false);
    repeatCount = 0;
  }
  WriteStamped(line, flush);
  lastLine = line;
}

void CLogMgr::Impl::WriteBanner(const std::string& text) {
  WriteFolded(" *********** " + text + " *********** ", true);
}

CLogMgr::CLogMgr() : impl_(std::make_unique<Impl>()) {}

CLogMgr::~CLogMgr() = default;

void CLogMgr::Init(const std::string& logFolder, const std::string& appFolder,
                   const std::string& appName) {
  std::string folder = WithTrailingSlash(logFolder);
  std::string requested;
  if (!MakeWritableFolder(folder)) {
    requested = folder;
    folder = platform::TempFolder();
  }
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->appName = appName;
  impl_->appFolder = appFolder;
  impl_->logFolder = folder;
  impl_->requestedFolder = requested;
}

void CLogMgr::UseRegistry(platform::RegistryStore* store) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->registry = store;
}

void CLogMgr::UseClock(Clock clock) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->clock = std::move(clock);
}

void CLogMgr::StartLog_Delayed(const std::string& version) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->version = version;
}

void CLogMgr::StartLog() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Start();
}

void CLogMgr::AlwaysLog(const std::string& text) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Start();
  impl_->WriteFolded(text, true);
}

void CLogMgr::AlwaysLog(const char* format, int value) {
  AlwaysLog(StrFormat(format, value));
}

void CLogMgr::AlwaysLog_c(const char* format, char value) {
  std::string text = StrFormat(format, value);
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Start();
  impl_->WriteStamped(text, true);
}

void CLogMgr::WriteAppLog(const std::string& text) {
  if (!impl_->appLog) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Start();
  impl_->WriteStamped(text, true);
}

void CLogMgr::WriteAppLog(const char* format, int value) {
  if (!impl_->appLog) return;
  WriteAppLog(StrFormat(format, value));
}

void CLogMgr::WriteSqlLog(const std::string& text, bool flush) {
  if (!impl_->sqlLog) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Start();
  impl_->WriteFolded(text, flush);
}

void CLogMgr::WriteFclLog(const std::string& text, bool stamp) {
  if (!impl_->fclLog) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Start();
  if (stamp) {
    impl_->WriteStamped(text, true);
  } else if (impl_->file) {
    impl_->file->Write(text);
  }
}

void CLogMgr::Flush(const std::string& bannerText) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->file) impl_->WriteBanner(bannerText);
}

void CLogMgr::Flush() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->file) impl_->file->Flush();
}

void CLogMgr::EnableAppLog() {
  impl_->appLog = true;
  AlwaysLog(std::string("<<Enabled App Logging>>"));
}

void CLogMgr::EnableSqlLog() {
  impl_->sqlLog = true;
  AlwaysLog(std::string("<<Enabled Sql Logging>>"));
}

void CLogMgr::EnableFclLog() { impl_->fclLog = true; }

bool CLogMgr::AppLogIsEnabled() const { return impl_->appLog; }
bool CLogMgr::SqlLogIsEnabled() const { return impl_->sqlLog; }
bool CLogMgr::FclIsEnabled() const { return impl_->fclLog; }

void CLogMgr::TrimTrailingNewline(std::string& text) {
  if (text.size() > 2 && text.back() == '\n') {
    text.pop_back();
    if (text.back() == '\r') text.pop_back();
  }
}

void CLogMgr::LogThreadPriority(int priority, const std::string& prefix) {
  AlwaysLog(StrFormat("%spriority is %s", prefix.c_str(), PriorityName(priority)));
}

void CLogMgr::LogThreadPriority_Error() {
  AlwaysLog(StrFormat("SetTreadPriority=%d", platform::LastPriorityError()));
}

std::string CLogMgr::GetLogPath() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->logFolder;
}

std::string CLogMgr::GetAppPath() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->appFolder;
}

std::string CLogMgr::GetLogFile() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->logFile;
}

int CLogMgr::GetLogNumber() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->logNumber;
}
