/*
 * Feeds a media reader from two other sources. readRelayBody() takes one complete body at a time
 * and keeps no state, while the LAN viewer collects TCP bytes until a whole item is there. On the
 * LAN, open() must succeed before readUntil(), and the stream header comes once, ahead of the
 * items.
 */
#include "literalviewer/LiteralRoads.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace literalviewer {

namespace {

// Reads through unsigned bytes, so values from 0x80 up are not sign-extended.
uint32_t be32Of(const char* p) {
  const auto* u = reinterpret_cast<const uint8_t*>(p);
  return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

// An item of the LAN stream is at most one encrypted frame.
constexpr uint32_t kMaxItem = 8 * 1024 * 1024;

}  // namespace

void readRelayBody(LiteralMediaReader& reader, const std::string& body, uint32_t cameraId) {
  if (body.size() <= 5 || be32Of(body.data() + 1) != cameraId) return;
  switch (body[0]) {
    case 1:
      reader.onStreamHeader(body.substr(5));
      break;
    case 2:
      // Needs at least one byte after the four unused ones.
      if (body.size() > 9) reader.onStreamData(body.substr(9), true);
      break;
    case 3:
      reader.onStreamData(body.substr(5), false);
      break;
    default:
      break;
  }
}

LiteralLanViewer::~LiteralLanViewer() {
  if (fd_ >= 0) close(fd_);
}

bool LiteralLanViewer::open(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return false;
  // Exactly nine bytes, with no terminator; MSG_NOSIGNAL turns a closed peer into a failed send
  // instead of SIGPIPE.
  return send(fd_, "GET_VIDEO", 9, MSG_NOSIGNAL) == 9;
}

bool LiteralLanViewer::readSome(int waitMs) {
  pollfd p{fd_, POLLIN, 0};
  // Nothing arrived in time, which is no failure: the caller checks its own deadline.
  if (poll(&p, 1, waitMs) <= 0) return true;
  char buf[65536];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) {
    error_ = "the camera closed the connection";
    return false;
  }
  bytes_.append(buf, static_cast<size_t>(n));
  return true;
}

// A partial item stays in bytes_ for the next round or the next call. Every complete item is fed
// before the count is tested again, so the reader may end up with more than keyUnits. Running out
// of time also returns false, without setting error_.
bool LiteralLanViewer::readUntil(int keyUnits, int waitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (reader_.keyUnits() < keyUnits && std::chrono::steady_clock::now() < until) {
    if (!readSome(100)) return false;
    for (;;) {
      if (!headerRead_) {
        // The header's length in host (little-endian) order, then the
        // stream header itself, unpadded.
        if (bytes_.size() < 2) break;
        // Bytes C4 02 give 196 + 2 * 256 = 708.
        const size_t length = static_cast<uint8_t>(bytes_[0]) | static_cast<uint8_t>(bytes_[1]) << 8;
        if (bytes_.size() < 2 + length) break;
        reader_.onStreamHeader(bytes_.substr(2, length));
        bytes_.erase(0, 2 + length);
        headerRead_ = true;
        continue;
      }
      // [type][length, big-endian][payload]: a key unit for type 2.
      if (bytes_.size() < 5) break;
      const uint32_t length = be32Of(bytes_.data() + 1);
      // Checked before waiting for the payload, or a wild length would keep the buffer growing.
      if (length > kMaxItem) {
        error_ = "an item of " + std::to_string(length) + " bytes";
        return false;
      }
      if (bytes_.size() < 5 + length) break;
      reader_.onStreamData(bytes_.substr(5, length), bytes_[0] == 2);
      bytes_.erase(0, 5 + length);
    }
  }
  return reader_.keyUnits() >= keyUnits;
}

}  // namespace literalviewer
