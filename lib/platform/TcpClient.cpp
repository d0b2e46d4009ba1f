// The TCP client: non-blocking sockets waited on with poll, so that every
// step keeps its time limit.
#include "platform/TcpClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped to 0 so poll never gets a negative (endless) wait; a passed deadline polls once
  // without waiting.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline: 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is worked out again after each EINTR, so interruptions do not stretch the wait
    // past the deadline.
    int rc = poll(&p, 1, MsLeft(deadline));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return -1;
    return rc > 0 ? 1 : 0;
  }
}

// getaddrinfo has no time limit of its own, and a name server that does not
// answer would hold the caller for as long as the resolver's retries last.
// The lookup runs on a thread of its own; when the deadline passes first,
// the caller gives up and the thread frees the result when it ends.
struct Resolution {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  // Set by the caller when it gives up; the thread then frees its own result instead of storing
  // it.
  bool abandoned = false;
  // Stays EAI_AGAIN until the thread stores getaddrinfo's answer.
  int rc = EAI_AGAIN;
  addrinfo* list = nullptr;
};

int ResolveWithin(const std::string& host, const std::string& service, Clock::time_point deadline,
                  addrinfo** out) {
  // Shared so that the state outlives whichever of the caller and the thread ends first.
  auto state = std::make_shared<Resolution>();
  try {
    // `host` and `service` are copied into the thread, since the caller's strings may be gone
    // before the lookup ends.
    std::thread([state, host, service] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* list = nullptr;
      int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->abandoned) {
        if (rc == 0) freeaddrinfo(list);
        return;
      }
      state->rc = rc;
      state->list = rc == 0 ? list : nullptr;
      state->finished = true;
      state->done.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    return EAI_SYSTEM;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  // This returns false only when the deadline passed with `finished` still false. `abandoned` is
  // set under the same lock, so the thread has either stored its result already or will see
  // `abandoned`.
  if (!state->done.wait_until(lock, deadline, [&] { return state->finished; })) {
    state->abandoned = true;
    return EAI_AGAIN;
  }
  *out = state->list;
  return state->rc;
}

}  // namespace

TcpClient::~TcpClient() { Close(); }

void TcpClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Records the step for FailedStep. A resolve failure becomes NotFound, a time-out becomes
// TimedOut, and every other step becomes IoError.
util::Status TcpClient::DoFail(eTcpStep step, std::string_view text) {
  failed_ = step;
  switch (step) {
    case eTcpStep::kResolve: return util::Status::NotFound(text);
    case eTcpStep::kTimeout: return util::Status::TimedOut(text);
    default: return util::Status::IoError(text);
  }
}

util::Status TcpClient::Connect(const std::string& host, int port) {
  // Any earlier connection is dropped first, so a failed Connect leaves none open.
  Close();
  failed_ = eTcpStep::kNone;
  if (host.empty()) return DoFail(eTcpStep::kResolve, "no host name");

  // Resolving and connecting share the connection's time limit.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits_.connectTimeoutMs);
  addrinfo* list = nullptr;
  int rc = ResolveWithin(host, std::to_string(port), deadline, &list);
  if (rc != 0 || !list) {
    if (list) freeaddrinfo(list);
    return DoFail(eTcpStep::kResolve, gai_strerror(rc));
  }

  bool created = false;
  std::string lastError = "no address";
  for (addrinfo* a = list; a; a = a->ai_next) {
    // Non-blocking from the start, so connect returns EINPROGRESS and the wait below keeps to the
    // deadline.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastError = std::strerror(errno);
      continue;
    }
    created = true;
    int c = connect(fd, a->ai_addr, a->ai_addrlen);
    if (c != 0 && errno == EINPROGRESS) {
      int w = WaitFor(fd, POLLOUT, deadline);
      int soError = 0;
      socklen_t len = sizeof soError;
      // A writable socket may still have failed to connect; SO_ERROR holds the connect's real
      // result.
      if (w == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
        c = 0;
      } else {
        lastError = w == 0 ? "connection timed out" : std::strerror(soError ? soError : errno);
      }
    } else if (c != 0) {
      lastError = std::strerror(errno);
    }
    if (c == 0) {
      fd_ = fd;
      break;
    }
    close(fd);
    // Once the deadline has passed, no further address is tried; lastError keeps the last
    // address's reason.
    if (MsLeft(deadline) == 0) break;
  }
  freeaddrinfo(list);
  if (fd_ >= 0) return util::Status::OK();
  // kCreate only when no address gave a socket at all; once one socket was made, the failure
  // counts as a connect failure.
  return DoFail(created ? eTcpStep::kConnect : eTcpStep::kCreate, lastError);
}

util::Status TcpClient::SendAll(std::string_view data) {
  if (fd_ < 0) return DoFail(eTcpStep::kSend, "not connected");
  // The whole send must finish within the connection time limit, counted from this call.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits_.connectTimeoutMs);
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of a SIGPIPE that would end the process.
    ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int w = WaitFor(fd_, POLLOUT, deadline);
      if (w == 1) continue;
      return DoFail(eTcpStep::kSend, w == 0 ? "send timed out" : std::strerror(errno));
    }
    return DoFail(eTcpStep::kSend, std::strerror(errno));
  }
  return util::Status::OK();
}

util::Status TcpClient::ReceiveAll(std::string& out, size_t blockSize) {
  if (fd_ < 0) return DoFail(eTcpStep::kReceive, "not connected");
  if (blockSize == 0) blockSize = 8192;
  std::vector<char> block(blockSize);
  // Set once for the whole reply. With readTimeoutMs 20000, a peer that keeps sending slowly still
  // fails at 20 s.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits_.readTimeoutMs);
  size_t kept = 0;
  for (;;) {
    ssize_t n = recv(fd_, block.data(), block.size(), 0);
    if (n == 0) return util::Status::OK();  // the peer closed: the reply is complete
    if (n > 0) {
      size_t take = static_cast<size_t>(n);
      // With maxReply 4 MiB, kept 100 bytes short of it and n 8192, only 100 bytes are taken; the
      // call then returns OK with the rest unread.
      if (kept + take > limits_.maxReply) take = limits_.maxReply - kept;
      out.append(block.data(), take);
      kept += take;
      if (kept >= limits_.maxReply) return util::Status::OK();
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int w = WaitFor(fd_, POLLIN, deadline);
      if (w == 1) continue;
      // A poll error falls through to the kReceive failure below, with poll's errno.
      if (w == 0) return DoFail(eTcpStep::kTimeout, "no complete reply in time");
    }
    return DoFail(eTcpStep::kReceive, std::strerror(errno));
  }
}

}  // namespace platform
