// The LAN server's door: who leaves it when a host has its share waiting.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/StopSignal.h"
#include "devicehost/serve/RequestGate.h"
#include "support/Eventually.h"
#include "support/LoopbackConnect.h"

namespace {

// What the gate handed on, and a hand that holds one request's dispatch
// (and with it the gate's accept burst) until the test lets it go.
class Handed {
 public:
  bool take(const LocalConnection& connection) {
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back(connection.peer + " " + connection.request);
    sockets_.push_back(connection.socket);
    if (connection.request == holdOn_) {
      holding_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    }
    return true;
  }
  void holdOn(const std::string& request) { holdOn_ = request; }
  // True once the held request's dispatch has begun.
  bool held() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return holding_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  ~Handed() {
    for (int s : sockets_) close(s);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string holdOn_;
  bool holding_ = false;
  bool released_ = false;
  std::vector<std::string> requests_;
  std::vector<int> sockets_;
};

int listenOnLoopback(int* port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return s;
}

// A connection from 127.0.0.1 is accepted before its request comes; in the
// same accept burst (held open at another host's request) that request
// comes, and then more of 127.0.0.1's connections than its share, so the
// first must give way. Having spoken by then it is served; silent, closed.
struct GiveWayCase {
  const char* name;
  bool speaksBeforeItGivesWay;
  friend void PrintTo(const GiveWayCase& c, std::ostream* os) { *os << c.name; }
};

class RequestGateGiveWay : public ::testing::TestWithParam<GiveWayCase> {};

TEST_P(RequestGateGiveWay, AConnectionThatSpokeIsServedNotClosed) {
  int port = 0;
  const int listener = listenOnLoopback(&port);
  ASSERT_GE(listener, 0);
  const std::string otherRequest = "GET /other-host";
  Handed handed;
  handed.holdOn(otherRequest);
  int first = testsupport::connectLoopback(port, "127.0.0.1");
  int other = testsupport::connectLoopback(port, "127.0.0.2");
  ASSERT_GE(first, 0);
  ASSERT_GE(other, 0);
  ASSERT_EQ(send(other, otherRequest.data(), otherRequest.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(otherRequest.size()));
  std::vector<int> crowd;
  for (size_t i = 0; i < RequestGate::kMaxWaitingPerAddress; ++i) {
    crowd.push_back(testsupport::connectLoopback(port, "127.0.0.1"));
    ASSERT_GE(crowd.back(), 0);
  }

  StopSignal stop;
  RequestGate gate(listener, 512, [&handed](const LocalConnection& c) { return handed.take(c); });
  std::thread door([&] { gate.run(stop); });
  const bool held = handed.held();
  const std::string request = "GET_VIDEO";
  if (held && GetParam().speaksBeforeItGivesWay) {
    EXPECT_EQ(send(first, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  }
  handed.release();
  // The first connection leaves the gate either way: handed on (and then
  // never closed by it), or closed (and then never handed on).
  auto handedOn = [&] {
    for (const std::string& r : handed.requests()) {
      if (r == "127.0.0.1 " + request) return true;
    }
    return false;
  };
  fcntl(first, F_SETFL, O_NONBLOCK);
  char byte = 0;
  bool served = false, closed = false;
  if (GetParam().speaksBeforeItGivesWay) {
    served = testsupport::eventually(handedOn);
    closed = recv(first, &byte, 1, 0) == 0;
  } else {
    closed = testsupport::eventually([&] { return recv(first, &byte, 1, 0) == 0; });
    served = handedOn();
  }
  stop.request();
  door.join();
  close(first);
  close(other);
  for (int s : crowd) close(s);
  close(listener);

  ASSERT_TRUE(held) << "the other host's request never reached the workers";
  EXPECT_EQ(served, GetParam().speaksBeforeItGivesWay);
  EXPECT_EQ(closed, !GetParam().speaksBeforeItGivesWay);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestGateGiveWay,
                         ::testing::Values(GiveWayCase{"SpokeMeanwhile", true}, GiveWayCase{"StillSilent", false}),
                         [](const ::testing::TestParamInfo<GiveWayCase>& info) { return info.param.name; });

}  // namespace
