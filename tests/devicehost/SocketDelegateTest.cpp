// The poll loop on real loopback sockets: the connection limit, a burst read
// whole, one close report per peer that left, and a reply the peer reads
// slowly arriving whole.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/net/SocketDelegate.h"
#include "support/LoopbackConnect.h"
#include "support/Eventually.h"

using testsupport::eventually;

namespace {

int connectTo(int port) { return testsupport::connectLoopback(port); }

// Records what the delegate reports for every accepted socket.
struct Recorder {
  std::mutex mutex;
  std::vector<int> accepted;
  std::string received;
  int receiveCalls = 0;
  int closeCalls = 0;
};

class SocketDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = SocketDelegate::createSocket("127.0.0.1", 0, 0, true);
    ASSERT_GE(listener_, 0);
    port_ = SocketDelegate::boundPort(listener_);
    delegate_.setAcceptCallback(listener_, [this](int, int s) {
      {
        std::lock_guard<std::mutex> lock(rec_.mutex);
        rec_.accepted.push_back(s);
      }
      delegate_.setReceiveCallback(s, [this](int, const uint8_t* bytes, size_t length) {
        std::lock_guard<std::mutex> lock(rec_.mutex);
        rec_.received.append(reinterpret_cast<const char*>(bytes), length);
        ++rec_.receiveCalls;
      });
      delegate_.setCloseCallback(s, [this](int socket) {
        {
          std::lock_guard<std::mutex> lock(rec_.mutex);
          ++rec_.closeCalls;
        }
        delegate_.removeSocket(socket);
      });
      delegate_.setSendSupplier(s, [this](int, std::string& out) {
        std::lock_guard<std::mutex> lock(rec_.mutex);
        out.swap(toSend_);
      });
    });
  }
  void TearDown() override { delegate_.stop(); }

  size_t acceptedCount() {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    return rec_.accepted.size();
  }

  SocketDelegate delegate_;
  Recorder rec_;
  std::string toSend_;
  int listener_ = -1;
  int port_ = 0;
};

TEST_F(SocketDelegateTest, SeventeenthConnectionIsClosedAtOnceAndTheFirstSixteenAreServed) {
  ASSERT_TRUE(delegate_.start());
  std::vector<int> peers;
  for (int i = 0; i < SocketDelegate::kMaxClients; ++i) peers.push_back(connectTo(port_));
  ASSERT_TRUE(eventually([&] { return acceptedCount() == 16; }));
  int extra = connectTo(port_);
  ASSERT_GE(extra, 0);
  char byte;
  EXPECT_EQ(recv(extra, &byte, 1, 0), 0);  // closed by the server, not left hanging
  ASSERT_EQ(send(peers.back(), "x", 1, 0), 1);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    return rec_.received == "x";
  }));
  close(extra);
  for (int p : peers) close(p);
}

TEST_F(SocketDelegateTest, BurstWaitingAtPollComesInOneReceiveCall) {
  int peer = connectTo(port_);
  std::string burst(5000, 'b');
  ASSERT_EQ(send(peer, burst.data(), burst.size(), 0), 5000);
  // Started only now: everything already waits when the socket is first polled.
  ASSERT_TRUE(delegate_.start());
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    return rec_.received.size() == 5000;
  }));
  std::lock_guard<std::mutex> lock(rec_.mutex);
  EXPECT_EQ(rec_.receiveCalls, 1);
  close(peer);
}

TEST_F(SocketDelegateTest, PeerThatClosesIsReportedClosedExactlyOnce) {
  ASSERT_TRUE(delegate_.start());
  int first = connectTo(port_);
  ASSERT_TRUE(eventually([&] { return acceptedCount() == 1; }));
  close(first);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    return rec_.closeCalls >= 1;
  }));
  // A second peer's close comes after the first's on the same loop: had the
  // first been reported twice, the count would show it here.
  int second = connectTo(port_);
  ASSERT_TRUE(eventually([&] { return acceptedCount() == 2; }));
  close(second);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    return rec_.closeCalls >= 2;
  }));
  std::lock_guard<std::mutex> lock(rec_.mutex);
  EXPECT_EQ(rec_.closeCalls, 2);
  EXPECT_EQ(rec_.receiveCalls, 0);
}

TEST_F(SocketDelegateTest, LargeReplyToASlowReaderArrivesWhole) {
  ASSERT_TRUE(delegate_.start());
  int peer = connectTo(port_);
  ASSERT_TRUE(eventually([&] { return acceptedCount() == 1; }));
  std::string big;
  for (int i = 0; big.size() < 16 * 1024 * 1024; ++i) big += std::to_string(i) + ",";
  {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    toSend_ = big;
  }
  delegate_.wake();
  std::string got;
  char piece[65536];
  while (got.size() < big.size()) {
    ssize_t n = recv(peer, piece, sizeof(piece), 0);
    if (n <= 0) break;
    got.append(piece, static_cast<size_t>(n));
  }
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
  close(peer);
}

TEST(SocketDelegateCreate, RefusesWhatCannotBeBoundOrParsed) {
  EXPECT_EQ(SocketDelegate::createSocket("not an address", 0, 0, true), -1);
  int held = SocketDelegate::createSocket("127.0.0.1", 0, 0, true);
  ASSERT_GE(held, 0);
  // Same port while the first still listens.
  int again = SocketDelegate::createSocket("127.0.0.1", static_cast<uint16_t>(SocketDelegate::boundPort(held)), 0,
                                           true);
  EXPECT_EQ(again, -1);
  close(held);
}

}  // namespace
