/*
 * Plays a client against a gateway on the loopback address. connect opens the socket and starts a
 * reader thread, which feeds what arrives to a PeerCodec and either stores each frame or gives it
 * to the listener. send writes from the caller's thread, and waitFor sleeps until a stored frame
 * matches. mutex_ guards the key, sequence number, codec, frames and listener between these
 * threads.
 */
#include "gateway/RawGatewayClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace gatewaypeer {

RawGatewayClient::~RawGatewayClient() { close(); }

bool RawGatewayClient::connect(uint16_t port) {
  // Ends an earlier connection first. The stored frames, key and sequence number carry over to the
  // new one.
  close();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // Set before the thread starts, or its loop could end at once.
  running_ = true;
  reader_ = std::thread([this] { readLoop(); });
  return true;
}

void RawGatewayClient::close() {
  running_ = false;
  // The shutdown wakes the reader; the descriptor is closed only after the join, so the reader
  // never polls a closed or reused number. Calling close twice is harmless, but a frame listener
  // must not call it, since the reader would join itself.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RawGatewayClient::setKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  key_ = key;
}

bool RawGatewayClient::send(int32_t sender, int32_t target, uint8_t cmd, uint8_t type,
                            const std::string& payload, bool encrypted) {
  std::string frame;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The first frame carries the number after seq_'s start value. With no key set, an encrypted
    // send goes out in plain mode FD.
    frame = PeerCodec::encode(++seq_, sender, target, cmd, type, payload, encrypted ? key_ : std::string());
  }
  size_t done = 0;
  while (done < frame.size()) {
    // The kernel may take only part of the frame, hence the loop. It runs without the lock, so
    // only one thread should send at a time.
    ssize_t n = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void RawGatewayClient::readLoop() {
  char buf[65536];
  while (running_) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms limit lets the loop notice that running_ was cleared.
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // Held while the codec runs, so a listener must not call send, setKey, frames, waitFor or
    // setFrameListener.
    std::lock_guard<std::mutex> guard(mutex_);
    codec_.feed(
        std::string(buf, static_cast<size_t>(n)), key_, nullptr,
        [this](PeerFrame&& f) {
          // Frames given to a listener are not stored, so waitFor does not find them.
          if (listener_) {
            listener_(f);
          } else {
            frames_.push_back(std::move(f));
          }
        },
        [](Rejection) {});
    changed_.notify_all();
  }
}

// Searches from the oldest stored frame and removes nothing, so the same match can be found again.
// match runs under the lock.
bool RawGatewayClient::waitFor(const std::function<bool(const PeerFrame&)>& match, int timeoutMs,
                               PeerFrame* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool found = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (const PeerFrame& f : frames_) {
      if (!match(f)) continue;
      if (out) *out = f;
      return true;
    }
    return false;
  });
  return found;
}

std::vector<PeerFrame> RawGatewayClient::frames() {
  std::lock_guard<std::mutex> guard(mutex_);
  return frames_;
}

void RawGatewayClient::setFrameListener(std::function<void(const PeerFrame&)> listener) {
  std::lock_guard<std::mutex> guard(mutex_);
  listener_ = std::move(listener);
}

}  // namespace gatewaypeer
