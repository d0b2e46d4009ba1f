// Reading the messages of an Outlook data file safely. libpst runs in a
// child process that sends each message back over a pipe, so a damaged
// file that crashes the library, loops in it or makes it stall ends as a
// failed read with an error text, never as a crash or a hang of the
// indexing process. Messages that arrived before such a failure have
// already been handed on; the read then reports the failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "readers/PstFile.h"
#include "util/Status.h"

class CPstReader {
 public:
  // The texts of a failed read.
  static constexpr const char* kErrOpening = "Error Opening pst file: invalid file format.";
  static constexpr const char* kErrProcessing = "Error Processing pst file: invalid file format.";
  static constexpr const char* kErrInUse = "This file is open by another application, such as Outlook";
  static constexpr const char* kErrReading = "Error when reading this file";

  // Polled while waiting for the child, at least every 212 ms; returns
  // false when the user cancelled. May be empty.
  void SetKeepGoing(std::function<bool()> keepGoing) { keepGoing_ = std::move(keepGoing); }
  // How long the child may go without sending anything before it is taken
  // to be stuck and is killed.
  void SetStallTimeoutMs(int ms) { stallTimeoutMs_ = ms; }

  // Reads the file at `path`: every message, or with `onlyId` > 0 only that
  // one. `onMessage` gets each message with its texts in valid UTF-8 and
  // returns false to cancel. A cancel (by `onMessage` or the keep-going
  // check) gives Cancelled with no text; a failed read one of the texts
  // above.
  util::Status Read(const std::string& path, uint64_t onlyId,
                    const std::function<bool(const PstMessage&)>& onMessage);

 private:
  std::function<bool()> keepGoing_;
  int stallTimeoutMs_ = 60 * 1000;
};

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
void MakeValidUtf8(std::string& text);
