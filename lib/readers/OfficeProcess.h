// The office program that reads Word, Excel and PowerPoint documents for
// the office readers: LibreOffice, run headless and driven through its UNO
// interface by a small Python-UNO helper (OfficeHelperScript.cpp) that
// lives as long as this object. Python-UNO rather than C++ UNO: it needs no
// generated API headers and no link against the office's libraries, and a
// crash inside the office never takes the indexer with it.
//
// One helper, and through it one office process, is started on first use
// and kept for the following documents, with a private user profile folder
// below the program's data folder (never the user's own profile), removed
// again when the object goes. When the office dies it is started again and
// the document is tried once more. A document that takes longer than the
// time-out is abandoned: helper and office are killed, and the next
// document starts them afresh.
//
// Each document is opened read-only and hidden, with macros never run and
// links never updated, and closed without saving.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "util/Status.h"

namespace platform {
class PipedChild;
}

namespace fulltext {

extern const char* const kOfficeHelperScript;

struct OfficeOptions {
  // The office program; empty: $LOOKWISE_OFFICE, else LibreOffice's
  // soffice.bin found through "soffice" on PATH.
  std::string office;
  // The helper's command line; empty: the system Python with the built-in
  // script. The office program and the profile folder are appended.
  std::vector<std::string> helper;
  int timeoutMs = 60 * 1000;       // one document
  int startTimeoutMs = 180 * 1000; // starting the office (a new profile takes long)
  // Parent of the private profile folders; empty: "Office/" in the data
  // folder.
  std::string profileRoot;
};

// One record of a reply (see OfficeHelperScript.cpp): tag 'X', 'S', 'C',
// 'R' or 'P' with its text.
struct OfficeItem {
  char tag;
  std::string text;
};

class COfficeProcess {
 public:
  explicit COfficeProcess(OfficeOptions options = {});
  ~COfficeProcess();
  COfficeProcess(const COfficeProcess&) = delete;
  COfficeProcess& operator=(const COfficeProcess&) = delete;

  // Starts helper and office unless they run; NotSupported when the office
  // program cannot be started.
  util::Status Start();
  bool IsRunning() const;
  // Reads the document at `path` as "word", "excel" or "powerpoint": ok when
  // the items hold the document; NotSupported when the office program
  // cannot be started; TimedOut when the document was abandoned after the
  // time-out (the office was killed); IoError when it could not be read.
  util::Status Read(const std::string& kind, const std::string& path, std::vector<OfficeItem>& items);
  // Closes the office and the helper (they start again on the next read).
  void Stop();

  // The office program's process, and the helper's (0 when not running).
  pid_t OfficePid() const { return officePid_; }
  pid_t HelperPid() const;
  int TimeoutMs() const { return options_.timeoutMs; }

  // The office program that would be started, "" when none is found.
  static std::string FindOffice();

 private:
  enum class Reply { kDone, kTimedOut, kGone };
  // The records of one reply, up to its end; the office's own failure
  // text, when it could not read the document, comes as an 'F' record.
  Reply ReadReply(std::vector<OfficeItem>& items, int64_t deadline);
  void DoKill();
  static void RemoveStaleProfiles(const std::string& root);

  OfficeOptions options_;
  std::unique_ptr<platform::PipedChild> child_;
  std::string profile_;
  pid_t officePid_ = 0;
};

}  // namespace fulltext
