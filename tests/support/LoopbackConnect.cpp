/*
 * Creates an IPv4 TCP socket, applies the optional buffer size and source address, then connects.
 * A failure after the socket exists closes it first, so a result of -1 leaves no descriptor
 * behind.
 */
#include "support/LoopbackConnect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

int connectLoopback(int port, const char* source, int receiveBuffer) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  if (receiveBuffer > 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) {
    close(s);
    return -1;
  }
  if (source != nullptr) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    // The port in local is 0, so the system picks one. Binding has to come before connect, which
    // would otherwise choose the source address itself.
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      close(s);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(s);
    return -1;
  }
  return s;
}

}  // namespace testsupport
