// The program's one text log: an always-on channel and three optional ones
// (application detail, SQL statements, file-level trace) in one file that
// rotates over 1_Log.txt ... 10_Log.txt, one file per process start. Lines
// carry the local time to the millisecond, read from one clock and never
// earlier than the line before; runs of identical lines fold into one count
// line. One object is shared by all threads of a
// process; every write is serialised.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class RegistryStore;
}

class CLogMgr {
 public:
  CLogMgr();
  ~CLogMgr();
  CLogMgr(const CLogMgr&) = delete;
  CLogMgr& operator=(const CLogMgr&) = delete;

  // Keeps the folders and the name (the rotation counter lives under
  // "SOFTWARE\\Quenwick\\<appName>\\Log Filename"). Creates the log folder
  // when missing, else falls back to the system temporary folder. Opens no
  // file.
  void Init(const std::string& logFolder, const std::string& appFolder, const std::string& appName);
  // The store that keeps the rotation counter; the current user's store
  // (platform::RegistryStore::User()) unless another is given before the
  // log starts. The store must outlive the log object.
  void UseRegistry(platform::RegistryStore* store);
  // The clock the lines are stamped from; the system's wall clock unless
  // another is given (a test's clock that jumps).
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  void UseClock(Clock clock);
  void StartLog_Delayed(const std::string& version);
  void StartLog();

  void AlwaysLog(const std::string& text);
  void AlwaysLog(const char* format, int value);
  void AlwaysLog_c(const char* format, char value);
  void WriteAppLog(const std::string& text);
  void WriteAppLog(const char* format, int value);
  void WriteSqlLog(const std::string& text, bool flush);
  void WriteFclLog(const std::string& text, bool stamp);
  void Flush(const std::string& bannerText);
  void Flush();

  void EnableAppLog();
  void EnableSqlLog();
  void EnableFclLog();
  bool AppLogIsEnabled() const;
  bool SqlLogIsEnabled() const;
  bool FclIsEnabled() const;

  static void TrimTrailingNewline(std::string& text);
  void LogThreadPriority(int priority, const std::string& prefix);
  void LogThreadPriority_Error();

  std::string GetLogPath() const;
  std::string GetAppPath() const;
  // The file being written, "" before the first write.
  std::string GetLogFile() const;
  int GetLogNumber() const;
  bool IsVistaOrLater() const { return true; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
