/*
 * Speaks the client side of an FTP control connection over one blocking socket. Received bytes
 * gather in a buffer from which line() cuts one reply at a time, so a reply split over several
 * reads, or several replies in one read, come out whole and in order. A socket of -1 marks the
 * closed state.
 */
#include "support/FtpControlClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "support/LoopbackConnect.h"

namespace testsupport {

FtpControlClient::FtpControlClient(int port, const char* source) : socket_(connectLoopback(port, source)) {}

FtpControlClient::FtpControlClient(int port, Unconnected made) : socket_(made.socket) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket_ >= 0 && connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) closeNow();
}

FtpControlClient::~FtpControlClient() { closeNow(); }

bool FtpControlClient::send(const std::string& text) {
  return socket_ >= 0 && ::send(socket_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

std::string FtpControlClient::line(int timeoutMs) {
  for (;;) {
    size_t end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      std::string out = buffer_.substr(0, end + 2);
      buffer_.erase(0, end + 2);
      return out;
    }
    pollfd fd{socket_, POLLIN, 0};
    // The wait starts anew after each piece, so timeoutMs bounds the silence between pieces, not
    // the whole call. A partial line stays in buffer_ for the next call.
    if (poll(&fd, 1, timeoutMs) <= 0) return {};
    char piece[1024];
    ssize_t n = recv(socket_, piece, sizeof(piece), 0);
    if (n <= 0) return {};
    buffer_.append(piece, static_cast<size_t>(n));
  }
}

std::string FtpControlClient::ask(const std::string& command, int timeoutMs) {
  send(command);
  return line(timeoutMs);
}

bool FtpControlClient::closedByServer(int timeoutMs) {
  for (;;) {
    pollfd fd{socket_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char piece[4096];
    ssize_t n = recv(socket_, piece, sizeof(piece), 0);
    // A reset connection (below 0) counts as closed just as an orderly end (0) does.
    if (n <= 0) return true;
  }
}

void FtpControlClient::closeNow() {
  if (socket_ >= 0) close(socket_);
  // Keeps a second call, such as the destructor's, from closing a descriptor number that has since
  // been reused.
  socket_ = -1;
}

int FtpControlClient::pasvPort(const std::string& reply) {
  int h1, h2, h3, h4, p1, p2;
  size_t open = reply.find('(');
  if (open == std::string::npos ||
      std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h1, &h2, &h3, &h4, &p1, &p2) != 6) {
    return -1;
  }
  // The port comes as its high and low bytes: 195 and 80 give 195 * 256 + 80 = 50000.
  return p1 * 256 + p2;
}

}  // namespace testsupport
