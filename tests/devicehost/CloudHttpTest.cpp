// The uploaders' HTTP client against a loopback server that answers from a
// script on kept-alive connections: a reply whose first header line is a
// folded continuation, after ordinary ones, fails cleanly, and requests
// before and after it reuse their connection.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicehost/cloud/CloudHttp.h"

namespace {

// Answers the requests of every connection with the scripted replies in
// turn, keeping connections open. Test thread starts and stops it.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
      return;
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedServer() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    for (int fd : open_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void run() {
    while (running_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (int fd : open_) fds.push_back({fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0) {
          open_.push_back(fd);
          heads_.emplace_back();
          ++connections_;
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN) readFrom(i - 1);
      }
    }
  }
  void readFrom(size_t index) {
    char buffer[4096];
    ssize_t n = recv(open_[index], buffer, sizeof buffer, 0);
    if (n <= 0) return;
    heads_[index].append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = heads_[index].find("\r\n\r\n")) != std::string::npos) {
      heads_[index].erase(0, end + 4);
      const std::string& reply = replies_[next_ < replies_.size() ? next_++ : replies_.size() - 1];
      send(open_[index], reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  }

  const std::vector<std::string> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> running_{true};
  std::atomic<int> connections_{0};
  std::thread thread_;
  // Server thread only:
  std::vector<int> open_;
  std::vector<std::string> heads_;
  size_t next_ = 0;
};

std::string reply(const std::string& firstHeaderLine, const std::string& etag) {
  return "HTTP/1.1 200 OK\r\n" + firstHeaderLine + "ETag: " + etag + "\r\nContent-Length: 2\r\n\r\nok";
}

TEST(CloudHttp, AFoldedFirstHeaderLineAfterEarlierRepliesIsRefusedCleanly) {
  ScriptedServer server({reply("Server: store\r\n", "\"a\""), reply("Server: store\r\n", "\"b\""),
                         reply(" X-Note: folded\r\n", "\"x\""), reply("Server: store\r\n", "\"c\"")});
  ASSERT_GT(server.port(), 0);
  CloudHttp::Options plain;
  plain.allowPlainHttp = true;  // the scripted server speaks plain HTTP
  CloudHttp http(plain, nullptr);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/object";
  struct Step {
    bool sent;
    const char* etag;
  } steps[] = {{true, "\"a\""}, {true, "\"b\""}, {false, ""}, {true, "\"c\""}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.etag);
    CloudHttp::Response r = http.request("GET", url, {}, nullptr, 0);
    ASSERT_EQ(r.sent, step.sent) << r.error;
    if (!step.sent) continue;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["etag"], step.etag);
    EXPECT_EQ(r.body, "ok");
  }
  // Each request has a handle of its own, yet the connection stays open
  // until the refused reply closes it.
  EXPECT_EQ(server.connections(), 2);
}

// A server-given "http://" address carries nothing in the clear: the
// request is refused before a connection is made.
TEST(CloudHttp, PlainHttpIsRefusedUnlessATestAllowsIt) {
  ScriptedServer server({reply("Server: store\r\n", "\"a\"")});
  ASSERT_GT(server.port(), 0);
  CloudHttp http(CloudHttp::Options{}, nullptr);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/object";
  CloudHttp::Response r = http.request("POST", url, {"Authorization:secret-token"}, "x", 1);
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
