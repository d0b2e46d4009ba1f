// The log's file on disk. It is created (or truncated) for this process
// alone: an exclusive flock keeps the other processes of the program from
// writing it while it is open. The lock is taken before the file is emptied,
// so a log still in use by another process is never truncated under it; a
// busy file is retried a few times and then given up, so that logging never
// holds up the caller.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "util/Status.h"

class LogFile {
 public:
  // Fails when the file cannot be opened, is not a plain file of this user,
  // or stays locked by another process, saying which.
  static util::StatusOr<std::unique_ptr<LogFile>> Create(const std::string& path);

  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends the bytes as they are; errors are not reported.
  void Write(const std::string& bytes);
  void Flush();

 private:
  explicit LogFile(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};
