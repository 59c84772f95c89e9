// The poll loop on real loopback sockets: the connection limit and the
// places listeners hold within it, a burst read whole, one close report per
// peer that left, a reply the peer reads slowly arriving whole, and a loop
// that waits rather than spins when the process is out of descriptors; a
// pass reads no more than the consumer holds. A connection that breaks (a
// reset, a read or a send that fails) is reported broken, never closed;
// a FIN read before a reset is a close.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "devicehost/BrokenSocketIo.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/net/SocketDelegate.h"
#include "support/LoopbackConnect.h"
#include "support/Eventually.h"
#include "support/FtplibCamera.h"

using testsupport::eventually;

namespace {

// Records what the delegate reports for every accepted socket.
struct Recorder {
  std::mutex mutex;
  std::vector<int> accepted;
  std::string received;
  int receiveCalls = 0;
  int closeCalls = 0;
  int errorCalls = 0;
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
      if (readLimit_ > 0) delegate_.setReadLimit(s, readLimit_);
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
      delegate_.setErrorCallback(s, [this](int socket) {
        {
          std::lock_guard<std::mutex> lock(rec_.mutex);
          ++rec_.errorCalls;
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
  int endsReported() {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    return rec_.closeCalls + rec_.errorCalls;
  }

  // What the loop's hooks read live in the fixture, not in a test's body:
  // the loop runs until TearDown stops it, after the body has returned.
  std::atomic<int64_t> clock_{1'000'000};
  std::atomic<int> descriptorAsks_{0};
  SocketDelegate delegate_;
  Recorder rec_;
  std::string toSend_;
  // Set on every accepted socket when not 0.
  size_t readLimit_ = 0;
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

// A listener that holds a place (an FTP passive port) counts against the
// limit: the connections that fill every other place are taken and the
// next one is closed; no second listener can hold a place then. Its own
// connection is taken all the same; one its user turns away while it still
// listens gives the place back, so the next one there is taken too.
TEST_F(SocketDelegateTest, AHeldPlaceIsKeptForTheConnectionItsListenerWaitsFor) {
  struct Passive {
    std::atomic<int> turnAway{1};
    std::atomic<int> taken{0};
  };
  auto passive = std::make_shared<Passive>();
  const int held = SocketDelegate::createSocket("127.0.0.1", 0, 0, true);
  const int other = SocketDelegate::createSocket("127.0.0.1", 0, 0, true);
  ASSERT_GE(held, 0);
  ASSERT_GE(other, 0);
  delegate_.setAcceptCallback(held, [this, passive](int, int s) {
    if (passive->turnAway-- > 0) {
      delegate_.removeSocket(s);
    } else {
      ++passive->taken;
    }
  });
  delegate_.setAcceptCallback(other, [](int, int) {});
  ASSERT_TRUE(delegate_.holdPlace(held));
  EXPECT_TRUE(delegate_.holdPlace(held));  // held once, however often asked
  ASSERT_TRUE(delegate_.start());
  std::vector<int> peers;
  for (int i = 0; i + 1 < SocketDelegate::kMaxClients; ++i) peers.push_back(connectTo(port_));
  ASSERT_TRUE(eventually([&] { return acceptedCount() == SocketDelegate::kMaxClients - 1u; }));
  const int extra = connectTo(port_);
  ASSERT_GE(extra, 0);
  char byte;
  EXPECT_EQ(recv(extra, &byte, 1, 0), 0);
  EXPECT_FALSE(delegate_.holdPlace(other));

  const int port = SocketDelegate::boundPort(held);
  const int turnedAway = connectTo(port);
  ASSERT_GE(turnedAway, 0);
  EXPECT_EQ(recv(turnedAway, &byte, 1, 0), 0);
  const int own = connectTo(port);
  ASSERT_GE(own, 0);
  EXPECT_TRUE(eventually([&] { return passive->taken.load() == 1; }));
  EXPECT_EQ(delegate_.clientCount(), static_cast<size_t>(SocketDelegate::kMaxClients));
  delegate_.stop();
  for (int fd : {extra, turnedAway, own}) close(fd);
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

// A peer that sends a megabyte as fast as it can and closes: each pass
// hands on at most the read limit, every byte arrives in order, and the
// close is reported once, after the last byte.
TEST_F(SocketDelegateTest, APassReadsNoMoreThanTheLimitAndLosesNothing) {
  readLimit_ = 4096;
  const std::string sent = testsupport::patternedBytes(1024 * 1024);
  int peer = connectTo(port_);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(delegate_.start());
  size_t at = 0;
  ASSERT_TRUE(eventually([&] {
    ssize_t n = send(peer, sent.data() + at, sent.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) at += static_cast<size_t>(n);
    return at == sent.size();
  }));
  close(peer);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    return rec_.closeCalls == 1;
  }));
  std::lock_guard<std::mutex> lock(rec_.mutex);
  EXPECT_TRUE(rec_.received == sent);
  EXPECT_LE(delegate_.largestRead(), readLimit_);
  EXPECT_GE(rec_.receiveCalls, static_cast<int>(sent.size() / readLimit_));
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

// How the peer's connection ends, and whether that is a break.
enum class End {
  kReadFailsPartWay,             // a reset met while the bytes before it are read
  kSendFailsThenReadSaysClosed,  // a send took the reset; a read then returns 0
  kPeerResets,                   // a real reset (RST), wherever it meets the loop
  kFinThenResetAtOnePoll,        // FIN, then a reset at once: one poll finds both
  kResetAtOnePoll,               // a reset with no FIN, behind bytes not yet read
  kPeerCloses,                   // the peer's own clean close (FIN)
};

struct EndCase {
  const char* name;
  End end;
  bool broken;
  bool allHandedOn;  // every byte sent reached the receive callback
  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class SocketDelegateEnds : public SocketDelegateTest, public ::testing::WithParamInterface<EndCase> {};

// Only the peer's own clean close is reported as a close; any error seen
// first, by a read or a send, is reported through the error callback,
// once, and what was read before it is handed on first. An error the poll
// reports is read up to first, a pass's read limit at a time: a FIN in
// front of it is a close. A second peer's clean close afterwards shows that
// no later report of the first came.
TEST_P(SocketDelegateEnds, OnlyThePeersCleanCloseIsReportedClosed) {
  const EndCase& c = GetParam();
  // Not a whole number of read pieces: the read fails inside a pass.
  constexpr size_t kBeforeTheBreak = 5000;
  const std::string sent = testsupport::patternedBytes(3 * kBeforeTheBreak);
  const bool atOnePoll = c.end == End::kFinThenResetAtOnePoll || c.end == End::kResetAtOnePoll;
  // What waits behind the held read takes several passes to read.
  constexpr size_t kHeldAt = 3000;
  if (atOnePoll) readLimit_ = 4096;
  auto faults = std::make_shared<testsupport::SocketFaults>();
  delegate_.setIo(testsupport::brokenSocketIo(faults));
  int peer = connectTo(port_);
  ASSERT_GE(peer, 0);
  faults->peerPort = SocketDelegate::boundPort(peer);
  if (c.end == End::kReadFailsPartWay) faults->readFailsAfter = static_cast<long>(kBeforeTheBreak);
  if (c.end == End::kSendFailsThenReadSaysClosed) faults->sendFails = true;
  if (atOnePoll) faults->holdWhenDrainedAt = static_cast<long>(kHeldAt);
  ASSERT_TRUE(delegate_.start());
  ASSERT_TRUE(eventually([&] { return acceptedCount() == 1; }));
  if (c.end == End::kSendFailsThenReadSaysClosed) {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    toSend_ = "226 Closing data connection\r\n";
  }
  delegate_.wake();
  if (atOnePoll) {
    ASSERT_EQ(send(peer, sent.data(), kHeldAt, MSG_NOSIGNAL), static_cast<ssize_t>(kHeldAt));
    ASSERT_TRUE(faults->sendLastBytes(peer, sent.substr(kHeldAt), c.end == End::kFinThenResetAtOnePoll));
    close(peer);  // the reset
    peer = -1;
    ASSERT_TRUE(faults->releaseOnceReset());
  }
  // A loop that has already broken off may have closed its end under it.
  const ssize_t taken = peer < 0 ? 0 : send(peer, sent.data(), sent.size(), MSG_NOSIGNAL);
  if (c.end == End::kPeerCloses) ASSERT_EQ(taken, static_cast<ssize_t>(sent.size()));
  if (c.end == End::kPeerResets) {
    const linger abortive{1, 0};
    ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive)), 0);
  }
  if (c.end == End::kPeerResets || c.end == End::kPeerCloses) {
    close(peer);
    peer = -1;
  }
  ASSERT_TRUE(eventually([&] { return endsReported() == 1; }));
  // The kernel may give the marker the port of a peer that reset.
  faults->peerPort = -1;
  const int marker = connectTo(port_);
  ASSERT_GE(marker, 0);
  ASSERT_TRUE(eventually([&] { return acceptedCount() == 2; }));
  close(marker);
  ASSERT_TRUE(eventually([&] { return endsReported() == 2; }));
  if (peer >= 0) close(peer);
  std::lock_guard<std::mutex> lock(rec_.mutex);
  EXPECT_EQ(rec_.errorCalls, c.broken ? 1 : 0);
  EXPECT_EQ(rec_.closeCalls, c.broken ? 1 : 2);
  if (c.end == End::kReadFailsPartWay) EXPECT_TRUE(rec_.received == sent.substr(0, kBeforeTheBreak));
  if (c.allHandedOn) EXPECT_TRUE(rec_.received == sent);
  if (atOnePoll) EXPECT_LE(delegate_.largestRead(), readLimit_);
  // Whatever was read came in order, however far it got.
  EXPECT_TRUE(sent.compare(0, rec_.received.size(), rec_.received) == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SocketDelegateEnds,
    ::testing::Values(EndCase{"ReadFailsPartWay", End::kReadFailsPartWay, true, false},
                      EndCase{"SendFailsThenReadSaysClosed", End::kSendFailsThenReadSaysClosed, true, false},
                      EndCase{"PeerResets", End::kPeerResets, true, false},
                      EndCase{"FinThenResetAtOnePoll", End::kFinThenResetAtOnePoll, false, true},
                      EndCase{"ResetAtOnePoll", End::kResetAtOnePoll, true, true},
                      EndCase{"PeerCloses", End::kPeerCloses, false, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Lowers this process's descriptor limit to just above the descriptors it
// holds and takes every free one below it; gives all back when it goes.
class DescriptorsUsedUp {
 public:
  DescriptorsUsedUp() {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    int highest = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
      while (dirent* e = readdir(dir)) highest = std::max(highest, std::atoi(e->d_name));
      closedir(dir);
    }
    rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(highest) + 8;
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return;
    lowered_ = true;
    for (;;) {
      int fd = dup(0);
      if (fd < 0) {
        usedUp_ = errno == EMFILE;
        break;
      }
      taken_.push_back(fd);
    }
  }
  ~DescriptorsUsedUp() {
    for (int fd : taken_) close(fd);
    if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
  }
  bool usedUp() const { return usedUp_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
  bool usedUp_ = false;
  std::vector<int> taken_;
};

// Out of descriptors, a connection waits in the listener's backlog and the
// listener stays readable. The loop pauses accepting, and asks its user
// once for a descriptor, rather than trying again on every pass: with the
// pause's clock held still, passes go by and no second accept is tried.
// With descriptors free again and the pause over, the connection is taken.
TEST_F(SocketDelegateTest, OutOfDescriptorsAcceptingPausesInsteadOfSpinning) {
  delegate_.setClock([this] { return clock_.load(); });
  delegate_.setRoomMaker([this](int listener, SocketDelegate::Want want) {
    if (want == SocketDelegate::Want::kDescriptor && listener == listener_) ++descriptorAsks_;
    return false;  // nothing it could let go of
  });
  ASSERT_TRUE(delegate_.start());
  // Made before the descriptors run out; connecting takes none.
  int late = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(late, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port_));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  {
    DescriptorsUsedUp usedUp;
    ASSERT_TRUE(usedUp.usedUp());
    ASSERT_EQ(connect(late, reinterpret_cast<sockaddr*>(&server), sizeof(server)), 0);
    ASSERT_TRUE(eventually([&] { return delegate_.failedAccepts() >= 1; }));
    const uint64_t passes = delegate_.passes();
    ASSERT_TRUE(eventually([&] { return delegate_.passes() >= passes + 5; }));
    EXPECT_EQ(delegate_.failedAccepts(), 1u);
    EXPECT_EQ(descriptorAsks_.load(), 1);
    EXPECT_EQ(acceptedCount(), 0u);
  }
  clock_ += SocketDelegate::kAcceptPauseMs;
  ASSERT_TRUE(eventually([&] { return acceptedCount() == 1; }));
  ASSERT_EQ(send(late, "y", 1, 0), 1);
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(rec_.mutex);
    return rec_.received == "y";
  }));
  EXPECT_EQ(delegate_.failedAccepts(), 1u);
  close(late);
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
