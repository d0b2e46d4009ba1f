// The update log, Logs/Update.log in the data folder: one file that the
// updater and the main program's update rule both append to and never
// truncate, so it keeps the history of every check. Each writer opens it
// with a header naming its program and version; every entry is one line
// stamped with the local time to the millisecond and is flushed at once, so
// a run that ends abruptly still leaves what it did.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

class CUpdateLog {
 public:
  // The log's place below a data folder (ending in "/").
  static std::string PathIn(const std::string& dataFolder) { return dataFolder + "Logs/Update.log"; }

  CUpdateLog() = default;
  ~CUpdateLog();
  CUpdateLog(const CUpdateLog&) = delete;
  CUpdateLog& operator=(const CUpdateLog&) = delete;

  // Opens `path` for appending (its folder is made when missing) and writes
  // the header: a line of 97 "*", then 26 blanks, the program's name, two
  // blanks and its version. False when the file cannot be opened; entries
  // are then dropped.
  bool Open(const std::string& path, const std::string& program, const std::string& version);
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }
  void Close();

  // One entry: "Mon Dec 07 03:54:24.123: text" and a line end, flushed.
  void Write(const std::string& text);

  // The entry's time stamp for a given moment: the first 19 characters of
  // the standard date-time text, a dot and the milliseconds.
  static std::string Stamp(std::time_t seconds, int millis);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};
