#include "devicehost/net/SendProgress.h"

#include <linux/sockios.h>
#include <linux/tcp.h>  // the kernel's tcp_info, which counts acknowledged bytes
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

SendProgress::SendProgress(int socket) : socket_(socket) {}

int64_t SendProgress::stalledMs(int64_t nowMs) {
  // Sent and not yet acknowledged, or not yet sent (a closed window).
  int waiting = 0;
  tcp_info info{};
  socklen_t length = sizeof info;
  if (ioctl(socket_, SIOCOUTQ, &waiting) != 0 ||
      getsockopt(socket_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
    stalled_ = false;
    return 0;
  }
  const uint64_t acked = info.tcpi_bytes_acked;
  if (waiting <= 0 || acked != acked_) {
    acked_ = acked;
    stalled_ = false;
    return 0;
  }
  if (!stalled_) {
    stalled_ = true;
    since_ = nowMs;
  }
  return nowMs - since_;
}
