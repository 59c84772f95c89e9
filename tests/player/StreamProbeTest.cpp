#include "player/live/StreamProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// One second of 8 kHz mono 16-bit silence as a WAV file.
std::string silentWav() {
  const uint32_t dataBytes = 16000;
  std::string wav = "RIFF";
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(char(v >> (8 * i))); };
  auto le16 = [&](uint16_t v) { wav.push_back(char(v)); wav.push_back(char(v >> 8)); };
  le32(36 + dataBytes);
  wav += "WAVEfmt ";
  le32(16);
  le16(1);
  le16(1);
  le32(8000);
  le32(16000);
  le16(2);
  le16(16);
  wav += "data";
  le32(dataBytes);
  wav.append(dataBytes, '\0');
  return wav;
}

// Serves one body over HTTP/1.0 on a loopback port until destroyed.
class HttpBody {
 public:
  explicit HttpBody(std::string body) : body_(std::move(body)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpBody() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      char request[4096];
      (void)!recv(c, request, sizeof request, 0);
      std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                          std::to_string(body_.size()) + "\r\n\r\n" + body_;
      (void)!send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(StreamProbe, ProbeOpensNetworkStreams) {
  HttpBody server(silentWav());
  EXPECT_TRUE(probeStreamUrl("http://127.0.0.1:" + std::to_string(server.port()) + "/cam.wav"));
}

TEST(StreamProbe, ProbeRefusesLocalFilesAndDeadAddresses) {
  testsupport::TempDir dir;
  std::string path = dir.file("cam.wav");
  ASSERT_TRUE(testsupport::writeFile(path, silentWav()));
  EXPECT_FALSE(probeStreamUrl(path));
  EXPECT_FALSE(probeStreamUrl("file:" + path));
  EXPECT_FALSE(probeStreamUrl("concat:" + path + "|" + path));
  EXPECT_FALSE(probeStreamUrl(""));
  // A loopback port nobody listens on: refused at once.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int port = ntohs(addr.sin_port);
  close(fd);
  EXPECT_FALSE(probeStreamUrl("rtsp://127.0.0.1:" + std::to_string(port) + "/live"));
}
