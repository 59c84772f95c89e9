// HTTP responses as the program's libcurl clients take them: the input
// is served raw by a loopback server in this process (one connection per
// run, closed after the bytes), so libcurl reads the status line, headers,
// Content-Length or chunked body, and our side collects, bounds and hands
// them on. Layout:
//   byte 0 % 3: 0: the engine's HttpClient (callback on the UI thread)
//               1: the range pool's keep-alive client (a range request)
//               2: the cloud uploaders' client (header names lower-cased)
//   bytes 1, 2: the asked range: first = byte 1, last = first + byte 2
//   the rest: the response bytes
// Invariants: every request is answered once and in time; what is kept
// stays within the clients' bounds; a range answer that counts is exactly
// the asked bytes, the Content-Range reader never claims an inverted or
// oversized range, and the uploaders' header names hold no capitals. The
// clients live for the whole run, so each response follows others.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cocos2d.h"
#include "devicehost/cloud/CloudHttp.h"
#include "network/HttpClient.h"
#include "player/recorded/HttpKeepLiveClient.h"
#include "player/recorded/HttpRangeHeaders.h"

namespace {

using cocos2d::network::HttpClient;
using cocos2d::network::HttpRequest;
using cocos2d::network::HttpResponse;

constexpr int kAnswerWaitMs = 10'000;

// Answers every connection with the current response and closes it.
class RawServer {
 public:
  RawServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
      __builtin_trap();
    }
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~RawServer() {
    running_ = false;
    thread_.join();
    close(listener_);
  }
  void setResponse(std::string bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    response_ = std::move(bytes);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/clip.fm"; }

 private:
  void run() {
    while (running_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      answer(fd);
      close(fd);
    }
  }
  void answer(int fd) {
    // The request head first, so that the client is not cut off mid-send.
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string bytes;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      bytes = response_;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> running_{true};
  std::thread thread_;
  std::mutex mutex_;
  std::string response_;  // under mutex_
};

// The server and the clients for the whole run; the clients go first.
struct Rig {
  RawServer server;
  std::unique_ptr<HttpKeepLiveClient> keepAlive{
      new HttpKeepLiveClient(std::make_shared<KeepAliveRequestQueue>(), KeepAliveOptions{})};
  std::unique_ptr<CloudHttp> cloud{new CloudHttp(CloudHttp::Options{}, nullptr)};
  ~Rig() {
    cloud.reset();
    keepAlive.reset();
    HttpClient::destroyInstance();
  }
};

Rig& rig() {
  static Rig instance;
  return instance;
}

void checkRange(const std::string& header) {
  HttpRangeHeaders h = HttpRangeHeaders::parse(header);
  if (h.hasRange && (h.first < 0 || h.last < h.first || (h.total >= 0 && h.last >= h.total))) __builtin_trap();
}

struct Outcome {
  int calls = 0;
  size_t bodySize = 0;
  std::string header;
};

void throughEngineClient(const std::string& url) {
  auto outcome = std::make_shared<Outcome>();
  auto* request = new HttpRequest();
  request->setUrl(url);
  request->setRequestType(HttpRequest::Type::GET);
  request->setResponseCallback([outcome](HttpClient*, HttpResponse* response) {
    ++outcome->calls;
    outcome->bodySize = response->getResponseData()->size();
    outcome->header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
  });
  HttpClient::getInstance()->sendImmediate(request);
  request->release();
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (outcome->calls == 0) {
    if (std::chrono::steady_clock::now() > deadline) __builtin_trap();  // never answered
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    scheduler->update(0);
  }
  scheduler->update(0);
  if (outcome->calls != 1) __builtin_trap();
  if (outcome->bodySize > HttpClient::kMaxBody || outcome->header.size() > HttpClient::kMaxHeader) __builtin_trap();
  checkRange(outcome->header);
}

void throughRangeClient(const std::string& url, int64_t first, int64_t last) {
  KeepAliveJob job;
  job.id = 1;
  job.url = url;
  job.firstByte = first;
  job.lastByte = last;
  KeepAliveResponse r = rig().keepAlive->perform(job);
  if (r.header.size() > HttpKeepLiveClient::kMaxHeaderBytes) __builtin_trap();
  const size_t asked = static_cast<size_t>(last - first + 1);
  if (r.status != 0 && r.body.size() != asked) __builtin_trap();
  if (r.status == 206 && !HttpRangeHeaders::parse(r.header).matches(first, last)) __builtin_trap();
  checkRange(r.header);
}

void throughCloudClient(const std::string& url) {
  CloudHttp::Response r = rig().cloud->request("GET", url, {}, nullptr, 0);
  for (const auto& [name, value] : r.headers) {
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Rig& r = rig();
  const int client = data[0] % 3;
  const int64_t first = data[1];
  const int64_t last = first + data[2];
  r.server.setResponse(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
  if (client == 1) {
    throughRangeClient(r.server.url(), first, last);
  } else if (client == 2) {
    throughCloudClient(r.server.url());
  } else {
    throughEngineClient(r.server.url());
  }
  return 0;
}
