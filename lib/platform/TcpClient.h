// A small TCP client for line protocols such as WHOIS: resolve a host,
// connect, send, and read until the peer closes, each with a time limit so
// that a server that never answers cannot hang the caller. Every failure
// names the step that failed, because callers report them differently; the
// status of the failed call carries the system's words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/Status.h"

namespace platform {

struct TcpLimits {
  int connectTimeoutMs = 10 * 1000;
  // The whole reply must arrive within this time, counted from the send.
  int readTimeoutMs = 20 * 1000;
  // Bytes of reply kept; the rest is not read.
  size_t maxReply = size_t{4} << 20;
};

enum class eTcpStep {
  kNone,
  kResolve,  // the host name gave no address
  kCreate,   // no socket could be made
  kConnect,  // no address accepted the connection in time
  kSend,
  kReceive,  // the connection broke while reading
  kTimeout,  // the reply did not end within the read time limit
};

class TcpClient {
 public:
  explicit TcpClient(TcpLimits limits = {}) : limits_(limits) {}
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Resolves `host` (a name or a numeric IPv4/IPv6 address) and connects to
  // the first of its addresses that answers on `port`; resolving and
  // connecting together keep within the connection time limit.
  util::Status Connect(const std::string& host, int port);
  util::Status SendAll(std::string_view data);
  // Appends what the peer sends, in blocks of `blockSize` bytes, until it
  // closes the connection. What arrived before a failure stays in `out`.
  util::Status ReceiveAll(std::string& out, size_t blockSize = 8192);
  void Close();

  // The step of the last failed call (kNone after a successful Connect).
  eTcpStep FailedStep() const { return failed_; }

 private:
  util::Status DoFail(eTcpStep step, std::string_view text);

  TcpLimits limits_;
  int fd_ = -1;
  eTcpStep failed_ = eTcpStep::kNone;
};

}  // namespace platform
