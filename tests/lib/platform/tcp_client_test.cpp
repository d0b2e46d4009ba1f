// The TCP client against a peer on a loopback port: the whole reply until
// the peer closes, the cap on what is kept, the read time limit of a peer
// that stops talking (keeping what came before), and a refused connection.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/TcpClient.h"

namespace {

// Listens on a free loopback port; `serve` gets each accepted connection
// and what the client sent first.
class Peer {
 public:
  explicit Peer(std::function<void(int fd)> serve) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 4);
    thread_ = std::thread([this, serve] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[256];
      ssize_t n = recv(c, buf, sizeof buf, 0);
      received_.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
      serve(c);
      close(c);
    });
  }
  ~Peer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  const std::string& Received() const { return received_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string received_;
  std::thread thread_;
};

void SendText(int fd, const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

TEST(TcpClient, ReadsUntilThePeerClosesAndKeepsAtMostTheCap) {
  const std::string big(100000, 'x');
  for (size_t cap : {size_t{1} << 20, size_t{30000}}) {
    SCOPED_TRACE(cap);
    Peer peer([&](int fd) { SendText(fd, big); });
    platform::TcpLimits limits;
    limits.maxReply = cap;
    platform::TcpClient client(limits);
    util::Status step = client.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(step.ok()) << step.message();
    ASSERT_TRUE(client.SendAll("query\r\n").ok());
    std::string reply = "kept:";
    step = client.ReceiveAll(reply, 8192);
    ASSERT_TRUE(step.ok()) << step.message();
    EXPECT_EQ(reply.size(), 5 + std::min(cap, big.size()));
    EXPECT_EQ(reply.compare(0, 5, "kept:"), 0);
    client.Close();
    EXPECT_EQ(peer.Received(), "query\r\n");
  }
}

TEST(TcpClient, APeerThatStopsTalkingEndsAtTheTimeLimit) {
  Peer peer([](int fd) {
    SendText(fd, "partial");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  });
  platform::TcpLimits limits;
  limits.readTimeoutMs = 300;
  platform::TcpClient client(limits);
  ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port()).ok());
  ASSERT_TRUE(client.SendAll("q\r\n").ok());
  std::string reply;
  // Waiting for the close would succeed: the failure shows the limit acted.
  EXPECT_FALSE(client.ReceiveAll(reply).ok());
  EXPECT_EQ(client.FailedStep(), platform::eTcpStep::kTimeout);
  EXPECT_EQ(reply, "partial");
}

TEST(TcpClient, RefusedConnectionAndUseWithoutOne) {
  int port = 0;
  {
    Peer gone([](int) {});
    port = gone.Port();
    platform::TcpClient first;
    ASSERT_TRUE(first.Connect("127.0.0.1", port).ok());
  }
  platform::TcpClient client;
  util::Status refused = client.Connect("127.0.0.1", port);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(client.FailedStep(), platform::eTcpStep::kConnect);
  EXPECT_FALSE(refused.message().empty());
  EXPECT_FALSE(client.SendAll("x").ok());
  EXPECT_EQ(client.FailedStep(), platform::eTcpStep::kSend);
  EXPECT_FALSE(client.Connect("", 43).ok());
  EXPECT_EQ(client.FailedStep(), platform::eTcpStep::kResolve);
}

}  // namespace
