// Text of any other format through an outside filter program (reader kind
// :ifilter). The filter table "Filters.conf" in the program folder (DBPath)
// names, per extension, a command that prints a document's text:
//
//   # extension   command line; %f stands for the document's path
//   .rtf          unrtf --text %f
//   .doc          antiword %f
//
// Blank lines and lines starting with "#" are skipped; the extension is
// compared without regard to case and the first line for it counts. The
// command line is split into arguments like shell words (quotes group,
// nothing is expanded) and run directly, never through a shell; each "%f"
// inside an argument is replaced by the path, which so stays one argument
// whatever it holds (a line without "%f" gets the path as its last
// argument). The program runs with a time limit and a cap on its output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "util/Status.h"

class CLogMgr;

class CiFilterMgr {
 public:
  // Result codes whose descriptions the error texts carry.
  enum : uint32_t {
    kS_OK = 0x00000000,
    kE_FAIL = 0x80004005,
    kFILTER_E_PASSWORD = 0x8004170B,
    kFILTER_E_UNKNOWNFORMAT = 0x8004170C,
    kE_ACCESSDENIED = 0x80070005,
    kE_HANDLE = 0x80070006,
    kE_OUTOFMEMORY = 0x8007000E,
    kE_INVALIDARG = 0x80070057,
  };

  CiFilterMgr();

  bool IsInstalled() const { return true; }

  // Reads the text of `path` with the filter of `ext`. A missing table entry
  // or program, or a file that cannot be read, is a load failure that
  // says "CiFilterMgr, LoadIFilter error: ..." (in the log too, when
  // given). An empty file reads as success with no text. A filter that
  // fails or runs past the time limit is a failed read; one that prints
  // more than the cap is read up to it (WasPartial). `sizeHint` sizes the
  // buffer; `display` makes the text displayable; `attributes` is accepted
  // for the callers' sake and changes nothing here.
  util::Status OpenReadAll(CLogMgr* log, int64_t sizeHint, const std::string& path, const std::string& ext,
                           std::string& text, bool display, bool attributes);

  bool WasPartial() const { return partial_; }
  // Whether the filter table has a command for `ext`.
  bool HasCommandFor(const std::string& ext) { return !CommandFor(ext).empty(); }

  // "<prefix> hr=<name> (0x<code>) <description>" for the known result codes.
  static std::string _GetHrDesc(const std::string& prefix, uint32_t hr);

  // The filter table read, by default "Filters.conf" in the program folder
  // at the time of each read.
  void SetFilterFile(const std::string& file) { filterFile_ = file; }
  std::string FilterFile() const;
  // Limits of one run (defaults from ReadLimits.h).
  void SetLimits(int timeoutMs, size_t maxOutput) {
    timeoutMs_ = timeoutMs;
    maxOutput_ = maxOutput;
  }

 private:
  // The command line for `ext`, "" when the table has none. The table is
  // read again when the file changes.
  std::string CommandFor(const std::string& ext);

  std::string filterFile_;
  std::map<std::string, std::string> table_;  // lower-case extension -> command line
  std::string loadedFile_;
  timespec loadedTime_{};
  off_t loadedSize_ = -1;
  int timeoutMs_;
  size_t maxOutput_;
  bool partial_ = false;
};
