// Transfers of the updater on libcurl: the version file and the installer
// by FTP (active mode, binary, the account of the settings), the version
// file by HTTP or HTTPS (the peer verified against the system's
// certificates). A download into a file that already holds part of it goes
// on from where it stopped. Failures carry the updater's own error texts
// and the library's detail for the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TransferOptions {
  std::string user;      // FTP account; "" for anonymous
  std::string password;  // never part of a location, never logged
  int connectTimeoutMs = 15000;
  // A transfer slower than one byte a second for this long is given up.
  int stallTimeoutMs = 15000;
  long bufferSize = 1024;
  size_t maxBytes = 0;  // Fetch only: the most kept (0: 1 MB)
};

// What a transfer status is, for the updater's texts.
enum class eTransferStatus {
  kOk,
  kOpenFailed,     // the library could not be set up
  kTimedOut,       // no connection, or no answer, within the time-out
  kConnectFailed,  // no connection or login
  kOpenRemoteFailed,  // the remote file cannot be opened (missing, refused)
  kLocalFileFailed,   // the local file cannot be opened
  kReadFailed,        // the transfer broke off
  kWriteFailed,       // the local file cannot be written
  kCancelled,
};

struct TransferResult {
  eTransferStatus status = eTransferStatus::kOk;
  int code = 0;         // the library's error number, or errno for local files
  long httpStatus = 0;  // HTTP only
  uint64_t bytes = 0;   // bytes in the local file (or body) afterwards
  bool resumed = false;
  std::string errorText;  // the updater's text for the failure ("" on success)
  std::string detail;     // the library's own words, for the log
  bool Ok() const { return status == eTransferStatus::kOk; }
};

// done and total bytes (total 0 when unknown); returning false cancels.
using TransferProgressFn = std::function<bool(uint64_t done, uint64_t total)>;

// Downloads `url` into `localFile`, appending when it already holds the
// start of the file.
TransferResult DownloadToFile(const std::string& url, const std::string& localFile, const TransferOptions& options,
                              const TransferProgressFn& progress);

// Reads `url` into `body`. An HTTP status of 400 or more is a result too:
// httpStatus says it and the body is kept.
TransferResult FetchText(const std::string& url, const TransferOptions& options, std::string* body);
