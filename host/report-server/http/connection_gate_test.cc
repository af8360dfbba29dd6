#include "host/report-server/http/connection_gate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace reportserver {
namespace {

using std::chrono::milliseconds;

// A listening socket on 127.0.0.1 and a gate serving it on a thread of its
// own. Serving answers "ok" to each request; with `keep`, gives the
// connection back for the next one.
class GateFixture : public ::testing::Test {
 protected:
  void Start(ConnectionGate::Limits limits, bool keep, std::string exempt = "") {
    listening_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening_, 128), 0);
    socklen_t length = sizeof address;
    getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    gate_ = std::make_unique<ConnectionGate>(
        listening_, limits, [exempt](const std::string& a) { return a == exempt; },
        [this, keep](std::unique_ptr<Connection> connection) {
          char bytes[256];
          connection->StartRequest(Connection::Clock::now() + milliseconds(500));
          if (connection->read(bytes, sizeof bytes) <= 0) return;
          ++served_;
          connection->write("ok", 2);
          if (keep) gate_->Return(std::move(connection));
        },
        [](std::function<void()> task) { std::thread(std::move(task)).detach(); });
    thread_ = std::thread([this] { gate_->Run(); });
  }

  void TearDown() override {
    if (gate_) gate_->Stop();
    if (thread_.joinable()) thread_.join();
    std::this_thread::sleep_for(milliseconds(100));  // detached servers end
    gate_.reset();
    if (listening_ >= 0) close(listening_);
  }

  // A connection from `from` (127.0.0.x) that has sent `bytes`.
  int Connect(const std::string& from, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port_);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
  }

  // What the server sent within `wait`; "closed" when it closed the
  // connection with nothing sent, "" when nothing came.
  static std::string Answer(int fd, milliseconds wait) {
    pollfd watched{fd, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(wait.count())) <= 0) return "";
    char bytes[16];
    const ssize_t got = recv(fd, bytes, sizeof bytes, 0);
    return got > 0 ? std::string(bytes, static_cast<size_t>(got)) : "closed";
  }

  int listening_ = -1;
  int port_ = 0;
  std::unique_ptr<ConnectionGate> gate_;
  std::thread thread_;
  std::atomic<int> served_{0};
};

ConnectionGate::Limits Short() {
  ConnectionGate::Limits limits;
  limits.header_wait = milliseconds(1000);
  limits.per_address = 3;
  return limits;
}

TEST_F(GateFixture, ServesWholeHeadersAndClosesSlowOnesWithoutServingThem) {
  Start(Short(), false);
  const int slow = Connect("127.0.0.2", "GET / HTTP/1.1\r\nHost: x\r\n");
  const int idle = Connect("127.0.0.2", "");
  EXPECT_EQ(Answer(slow, milliseconds(100)), "");  // still waiting, well within the bound
  const int whole = Connect("127.0.0.2", "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(Answer(whole, milliseconds(5000)), "ok");
  send(slow, "X-More: 1\r\n", 11, MSG_NOSIGNAL);  // a line now and then does not help
  EXPECT_EQ(Answer(slow, milliseconds(5000)), "closed");
  EXPECT_EQ(Answer(idle, milliseconds(5000)), "closed");
  EXPECT_EQ(served_, 1);
  for (int fd : {slow, idle, whole}) close(fd);
}

TEST_F(GateFixture, AnAddressHoldsItsShareAndAnExemptOneIsNotCounted) {
  Start(Short(), false, "127.0.0.9");
  int held[3];
  for (int& fd : held) fd = Connect("127.0.0.2", "G");
  const int beyond = Connect("127.0.0.2", "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(Answer(beyond, milliseconds(5000)), "closed");
  // Another address, and the exempt one past the share, are served.
  const int other = Connect("127.0.0.3", "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(Answer(other, milliseconds(5000)), "ok");
  int proxied[4];
  for (int& fd : proxied) fd = Connect("127.0.0.9", "GET / HTTP/1.1\r\n\r\n");
  for (int fd : proxied) EXPECT_EQ(Answer(fd, milliseconds(5000)), "ok");
  // Once the held ones are closed for their slowness, the address may come again.
  for (int fd : held) EXPECT_EQ(Answer(fd, milliseconds(5000)), "closed");
  const int again = Connect("127.0.0.2", "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(Answer(again, milliseconds(5000)), "ok");
  for (int fd : held) close(fd);
  for (int fd : proxied) close(fd);
  for (int fd : {beyond, other, again}) close(fd);
}

TEST_F(GateFixture, AKeptAliveConnectionWaitsAtTheGateForItsNextRequest) {
  Start(Short(), true);
  const int fd = Connect("127.0.0.2", "GET /1 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(Answer(fd, milliseconds(5000)), "ok");
  send(fd, "GET /2 HTTP/1.1\r\n\r\n", 19, MSG_NOSIGNAL);
  EXPECT_EQ(Answer(fd, milliseconds(5000)), "ok");
  // Idle past the bound: closed, and not counted as slow.
  EXPECT_EQ(Answer(fd, milliseconds(5000)), "closed");
  EXPECT_EQ(served_, 2);
  close(fd);
}

TEST(AddressKeyTest, CountsIpv6ByItsSixtyFourBitPrefix) {
  EXPECT_EQ(AddressKey("192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(AddressKey("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(AddressKey("2001:db8:1:2:bbbb::9"), "2001:db8:1:2::/64");
  EXPECT_EQ(AddressKey("::1"), "::/64");
}

}  // namespace
}  // namespace reportserver
