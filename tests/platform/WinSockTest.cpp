#include <gtest/gtest.h>

#include "WinSock.h"

TEST(WinSock, StartupReportsTheAskedVersion) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(LOBYTE(data.wVersion), 2);
  EXPECT_EQ(HIBYTE(data.wVersion), 2);
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
}

TEST(WinSock, ErrorsAreSymbolic) {
  SOCKET pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  unsigned long on = 1;
  ASSERT_EQ(ioctlsocket(pair[0], FIONBIO, &on), 0);
  char c;
  EXPECT_EQ(recv(pair[0], &c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_TRUE(wsaIsRetryable(WSAGetLastError()));
  EXPECT_EQ(closesocket(pair[0]), 0);
  EXPECT_EQ(closesocket(pair[1]), 0);
  EXPECT_EQ(closesocket(pair[1]), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEBADF);
  EXPECT_FALSE(wsaIsRetryable(WSAECONNRESET));
}

TEST(WinSock, RefusedConnectOverIpv4AndIpv6) {
  for (int family : {AF_INET, AF_INET6}) {
    SOCKET listener = socket(family, SOCK_STREAM, 0);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_storage addr{};
    socklen_t len;
    if (family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    }
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      closesocket(listener);
      continue;  // no IPv6 loopback in this sandbox
    }
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    closesocket(listener);  // bound once, now nobody listens there
    SOCKET s = socket(family, SOCK_STREAM, 0);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), len), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(s);
  }
}

TEST(WinSock, PollSeesReadableData) {
  SOCKET pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  WSAPOLLFD fd{pair[0], POLLIN, 0};
  EXPECT_EQ(WSAPoll(&fd, 1, 0), 0);
  ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
  EXPECT_EQ(WSAPoll(&fd, 1, 1000), 1);
  EXPECT_TRUE(fd.revents & POLLIN);
  closesocket(pair[0]);
  closesocket(pair[1]);
}
