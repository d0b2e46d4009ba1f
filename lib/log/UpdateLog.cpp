// The update log; see UpdateLog.h.
#include "log/UpdateLog.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "util/Format.h"

CUpdateLog::~CUpdateLog() { Close(); }

bool CUpdateLog::Open(const std::string& path, const std::string& program, const std::string& version) {
  Close();
  path_ = path;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  file_ = std::fopen(path.c_str(), "ab");  // appended, never truncated
  if (!file_) return false;
  std::string header = std::string(97, '*') + "\r\n" + std::string(26, ' ') + program + "  " + version + "\r\n";
  std::fputs(header.c_str(), file_);
  std::fflush(file_);
  return true;
}

void CUpdateLog::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

std::string CUpdateLog::Stamp(std::time_t seconds, int millis) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char text[32];
  // "%a %b %d %H:%M:%S" is the start of the standard date-time text.
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S", &tm);
  return StrFormat("%s.%03d", text, millis);
}

void CUpdateLog::Write(const std::string& text) {
  if (!file_) return;
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::string line = Stamp(system_clock::to_time_t(now), static_cast<int>(ms)) + ": " + text + "\r\n";
  // One write per entry, so entries of two writers never mix within a line.
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}
