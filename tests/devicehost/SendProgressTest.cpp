// Whether a TCP peer still takes what is sent, on real loopback connections
// whose far end reads when the test says; time is the test's own numbers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "devicehost/net/SendProgress.h"
#include "support/Eventually.h"
#include "support/LoopbackConnect.h"

namespace {

// A connection on loopback: `ours` sends, `theirs` reads only when asked and
// has a receive buffer so small that a few writes fill it.
struct SendProgressOnLoopback : ::testing::Test {
  int listener = -1;
  int ours = -1;
  int theirs = -1;

  void SetUp() override {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    theirs = testsupport::connectLoopback(ntohs(address.sin_port), nullptr, 2048);
    ASSERT_GE(theirs, 0);
    ours = accept(listener, nullptr, nullptr);
    ASSERT_GE(ours, 0);
    fcntl(ours, F_SETFL, fcntl(ours, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    for (int s : {ours, theirs, listener}) {
      if (s >= 0) close(s);
    }
  }
  // Writes until the socket takes no more: the peer's window and our buffer full.
  void fill() {
    const std::string block(4096, 'x');
    while (send(ours, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
    }
  }
  void readSome() {
    char buffer[65536];
    ASSERT_GT(recv(theirs, buffer, sizeof buffer, 0), 0);
  }
};

// Looks a millisecond apart until one finds the peer standing still since
// an earlier look (acknowledgements of the last writes may still arrive);
// the time of that look and the stall it reports.
std::pair<int64_t, int64_t> firstStall(SendProgress& progress, int64_t from) {
  int64_t now = from;
  int64_t stalled = 0;
  testsupport::eventually([&] {
    stalled = progress.stalledMs(++now);
    return stalled > 0;
  });
  return {now, stalled};
}

TEST_F(SendProgressOnLoopback, APeerThatTakesNothingStallsAndOneReadStartsTheCountOver) {
  SendProgress progress(ours);
  EXPECT_EQ(progress.stalledMs(1000), 0) << "nothing sent, nothing waits";
  EXPECT_EQ(progress.stalledMs(900000), 0);
  fill();
  auto [at, stalled] = firstStall(progress, 1'000'000);
  ASSERT_GT(stalled, 0);
  EXPECT_EQ(progress.stalledMs(at + 4000), stalled + 4000);
  EXPECT_EQ(progress.stalledMs(at + 12000), stalled + 12000);

  // The peer reads: its window opens and our waiting bytes flow to it.
  readSome();
  EXPECT_TRUE(testsupport::eventually([&] { return progress.stalledMs(at + 13000) == 0; }));
  fill();
  auto [again, stalledAgain] = firstStall(progress, 2'000'000);
  ASSERT_GT(stalledAgain, 0);
  EXPECT_LT(stalledAgain, 1000) << "counted afresh, not from the first stall";
  EXPECT_EQ(progress.stalledMs(again + 1000), stalledAgain + 1000);
}

TEST(SendProgress, ASocketThatIsNotTcpIsNeverJudged) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (send(pair[0], block.data(), block.size(), MSG_NOSIGNAL) > 0) {
  }
  SendProgress progress(pair[0]);
  progress.stalledMs(0);
  EXPECT_EQ(progress.stalledMs(3'600'000), 0);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
