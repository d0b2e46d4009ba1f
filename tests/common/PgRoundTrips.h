// Counting the round trips between the program and the PostgreSQL server:
// a relay on a loopback port passes every byte on to the private server
// and reads the messages the client sends. A client waits for the server
// after each simple query ('Q') and after each Sync ('S') that closes a
// batch of the extended protocol (parse, bind, execute), so their number
// is the number of round trips; the log-in exchange is not counted.
//
// The program reaches the relay through a connection file naming its
// port, and its password through a password file written for that port
// (RelayPassFile).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testdb {

class PgRoundTrips {
 public:
  // Relays to the server at 127.0.0.1:`serverPort`.
  explicit PgRoundTrips(int serverPort) : serverPort_(serverPort) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~PgRoundTrips() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : relays_) t.join();
    if (listener_ >= 0) close(listener_);
  }
  PgRoundTrips(const PgRoundTrips&) = delete;
  PgRoundTrips& operator=(const PgRoundTrips&) = delete;

  // The relay's port; 0 when it could not listen.
  int Port() const { return port_; }
  // Round trips since the last Reset, over every connection.
  int Trips() const { return trips_; }
  // Connections made since the last Reset.
  int Connections() const { return connections_; }
  void Reset() {
    trips_ = 0;
    connections_ = 0;
  }
  // Waits until every connection made so far has ended (a process that
  // exited may leave its last bytes in flight for a moment).
  void WaitIdle() const {
    for (int i = 0; i < 500 && open_ > 0; ++i) usleep(2000);
  }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const int server = Connect();
      if (server < 0) {
        close(client);
        continue;
      }
      ++connections_;
      ++open_;
      relays_.emplace_back([this, client, server] {
        Relay(client, server);
        close(client);
        close(server);
        --open_;
      });
    }
  }

  int Connect() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(serverPort_));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }

  static bool SendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
      const ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      n -= static_cast<size_t>(sent);
    }
    return true;
  }

  static uint32_t ReadLength(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return ntohl(v);
  }

  // Reads the client's complete messages from `pending`: first the
  // untyped ones (the requests for encryption, which the server declines,
  // and the start-up message), then typed ones.
  void CountClientMessages(std::string& pending, bool& started) {
    for (;;) {
      if (!started) {
        if (pending.size() < 8) return;
        const uint32_t len = ReadLength(pending, 0);
        if (pending.size() < len) return;
        const uint32_t code = ReadLength(pending, 4);
        // 80877103: SSLRequest, 80877104: GSSENCRequest; anything else is
        // the start-up message.
        if (code != 80877103 && code != 80877104) started = true;
        pending.erase(0, len);
        continue;
      }
      if (pending.size() < 5) return;
      const uint32_t len = ReadLength(pending, 1);
      if (pending.size() < len + 1) return;
      if (pending[0] == 'Q' || pending[0] == 'S') ++trips_;
      pending.erase(0, len + 1);
    }
  }

  void Relay(int client, int server) {
    std::string pending;
    bool started = false;
    char buf[65536];
    for (;;) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 2, 50) < 0) return;
      if (stop_ && !(p[0].revents | p[1].revents)) return;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        if (i == 0) {
          pending.append(buf, static_cast<size_t>(n));
          CountClientMessages(pending, started);
        }
        if (!SendAll(i == 0 ? server : client, buf, static_cast<size_t>(n))) return;
      }
    }
  }

  int serverPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> trips_{0};
  std::atomic<int> connections_{0};
  std::atomic<int> open_{0};
  std::thread acceptor_;
  std::vector<std::thread> relays_;
};

// A copy of the password file `passFile` whose lines also hold for the
// relay's port; libpq matches its lines by host and port.
inline bool RelayPassFile(const std::string& passFile, int serverPort, int relayPort, const std::string& out) {
  std::ifstream in(passFile);
  std::ostringstream text;
  std::string line;
  const std::string from = ":" + std::to_string(serverPort) + ":", to = ":" + std::to_string(relayPort) + ":";
  while (std::getline(in, line)) {
    text << line << "\n";
    const size_t at = line.find(from);
    if (at != std::string::npos) text << line.substr(0, at) << to << line.substr(at + from.size()) << "\n";
  }
  {
    std::ofstream o(out, std::ios::trunc);
    o << text.str();
  }
  return chmod(out.c_str(), 0600) == 0;
}

}  // namespace testdb
