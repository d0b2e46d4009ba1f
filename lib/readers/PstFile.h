// The folders and messages of an Outlook data file (.pst), read with libpst
// in this process. libpst trusts the file's structures, and a damaged file
// can make it read out of bounds, so nothing here is called on a file from
// outside except inside the child process of CPstReader (PstReader.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One message as libpst gives it. Texts are UTF-8 when libpst could convert
// them; the reader checks them again before they are used.
struct PstMessage {
  uint64_t id = 0;         // the message's node id inside the file
  uint64_t modN = 0;       // last-modification time (0x3008) as FILETIME, 0 if none
  int64_t size = -1;       // message size (0x0e08), -1 if none
  bool hasSubject = false; // false when the subject is missing or empty
  std::string folder;      // display name of the folder that holds it
  std::string subject;
  std::string sender;      // sender name (0x0c1a), else the sent-representing name
  std::string to, cc, bcc; // display lists of the recipients
  std::string body;        // plain-text body
};

class CPstFile {
 public:
  // Why a file could not be opened or walked.
  enum class Failure { kNone, kOpenFile, kFormat };

  CPstFile();
  ~CPstFile();
  CPstFile(const CPstFile&) = delete;
  CPstFile& operator=(const CPstFile&) = delete;

  // Opens the file and loads its indexes and its root folder. False with
  // `failure`: kOpenFile when the file itself cannot be opened (errno
  // in `openErrno`), kFormat when it is not a readable data file.
  bool Open(const std::string& path, Failure& failure, int& openErrno);
  void Close();

  // Visits every message below the root folder, folder by folder in the
  // file's order. With `onlyId` > 0 only that message is read (the others
  // are passed over without being parsed). `visit` returns false to stop.
  // Returns the number of messages visited.
  int Walk(uint64_t onlyId, const std::function<bool(const PstMessage&)>& visit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
