// WHOIS servers for the tests, on loopback ports: each accepts connections,
// reads the query line, answers with a canned reply (or stays silent) and
// closes. The queries received are kept, so a test can tell which servers
// were asked and exactly what they were sent.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace whoistest {

class WhoisServer {
 public:
  // `reply` gets the query line (without its CR LF) and returns the reply.
  // A silent server reads the query and never answers.
  explicit WhoisServer(std::function<std::string(const std::string&)> reply, bool silent = false)
      : reply_(std::move(reply)), silent_(silent) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  // A server that answers every query with the same text.
  static std::function<std::string(const std::string&)> Always(std::string text) {
    return [text](const std::string&) { return text; };
  }
  ~WhoisServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }

  int Port() const { return port_; }
  std::string Name() const { return "127.0.0.1:" + std::to_string(port_); }
  // Every query as received, with its line end.
  std::vector<std::string> Queries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
  }
  int Connections() const { return connections_; }

 private:
  bool DoWait(int fd) const {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }
  void Serve() {
    while (DoWait(fd_)) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      std::string query;
      char buf[512];
      while (query.find('\n') == std::string::npos && DoWait(c)) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        query.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        queries_.push_back(query);
      }
      if (silent_) {
        while (!stop_) usleep(20000);
      } else {
        std::string line = query.substr(0, query.find("\r\n"));
        std::string reply = reply_(line);
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }

  std::function<std::string(const std::string&)> reply_;
  bool silent_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> queries_;
  std::thread thread_;
};

// A loopback port that nothing listens on.
inline std::string ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

}  // namespace whoistest
