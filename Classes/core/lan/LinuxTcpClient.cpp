/*
 * Runs one receive thread that makes a single connection attempt, asks for the video and passes
 * every read through the cutter to the sink. startVideo leaves the host for that thread, and Recv
 * takes it when no socket is open. The state, the socket handle and the close request are shared
 * with other threads, the last two under the socket lock. Failure to connect and a close by the
 * far end are reported to the sink, while a close of our own is not.
 */
#include "core/lan/LinuxTcpClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cocos2d.h"
#include "core/base/ScopedLock.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/lan/LocalStreamMessage.h"

// The default sink ignores every call, so the code behind this needs no null check.
LinuxTcpClient::LinuxTcpClient(LanStreamSink* sink) : sink_(sink ? sink : &defaultSink_) {}

LinuxTcpClient::~LinuxTcpClient() {
  // Cleared first: connectSocket registers no socket once it reads false here, and the loop ends
  // after its current step.
  running_ = false;
  idleWake_.notify_all();
  Close();
  if (thread_.joinable()) thread_.join();
  // The receive thread has ended, so a handle it left open can now be closed from this thread.
  ScopedLock guard(socketLock_);
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

bool LinuxTcpClient::startVideo(const std::string& host, int port) {
  cutter_.reset();
  host_ = host;
  port_ = port;
  // Comes last: starting the thread makes the host and port set above visible to it. The true
  // returned below says nothing about the connection, whose failure reaches the sink later.
  Start();
  return true;
}

void LinuxTcpClient::Start() {
  if (thread_.joinable()) return;
  running_ = true;
  thread_ = std::thread(&LinuxTcpClient::recvThread, this);
}

void LinuxTcpClient::Close() {
  if (state_ == kClosed) return;
  ScopedLock guard(socketLock_);
  if (socket_ >= 0) {
    shutdown(socket_, SHUT_RDWR);
    // The receive thread can close at once, as it is not inside a read. From another thread a recv
    // or connect may still hold the number, and closing it would let the system give the same
    // number to an unrelated file.
    if (std::this_thread::get_id() == receiveThreadId_.load()) {
      close(socket_);
      socket_ = -1;
    } else {
      closeRequested_ = true;
    }
  }
  state_ = kClosed;
}

bool LinuxTcpClient::connectSocket(int family, const void* address, size_t length,
                                   const char* what) {
  int fd = socket(family, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // Set before connect, because TCP settles its window scaling during the handshake and a larger
  // receive buffer set later may not be fully used.
  int rcv = kReceiveBuffer, snd = kSendBuffer;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &snd, sizeof snd);
  {
    // Registered before connecting, so that a Close from another thread can
    // interrupt the attempt.
    ScopedLock guard(socketLock_);
    if (!running_) {
      close(fd);
      return false;
    }
    socket_ = fd;
    closeRequested_ = false;
    state_ = kConnecting;
  }
  if (connect(fd, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length)) != 0) {
    cocos2d::log("%s connect error (errno %d)", what, errno);
    Close();
    ScopedLock guard(socketLock_);
    // Close returns early when another thread has already set kClosed, so a handle still
    // registered is closed here.
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    return false;
  }
  state_ = kConnected;
  return true;
}

bool LinuxTcpClient::Connect(const std::string& dottedIpv4, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  // A name that did not resolve is no address: fail rather than connect to
  // INADDR_NONE.
  if (inet_pton(AF_INET, dottedIpv4.c_str(), &a.sin_addr) != 1) {
    cocos2d::log("Connect connect error: %s is not an IPv4 address", dottedIpv4.c_str());
    return false;
  }
  return connectSocket(AF_INET, &a, sizeof a, "Connect");
}

bool LinuxTcpClient::ConnectIpv4(const void* address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  memcpy(&a.sin_addr, address, sizeof a.sin_addr);
  return connectSocket(AF_INET, &a, sizeof a, "ConnectIpv4");
}

bool LinuxTcpClient::ConnectIpv6(const void* address, int port) {
  // The copy keeps the scope id, without which a link-local address names no interface; just the
  // port is replaced.
  sockaddr_in6 a = *static_cast<const sockaddr_in6*>(address);
  a.sin6_port = htons(static_cast<uint16_t>(port));
  return connectSocket(AF_INET6, &a, sizeof a, "ConnectIpv6");
}

// Tries the resolved addresses in the system's order until one connects or the client is being
// destroyed. When the lookup fails, the text is tried as a dotted IPv4 address.
bool LinuxTcpClient::ConnectHost(const std::string& host, int port) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) {
    cocos2d::log("getaddrinfo != 0");
    return Connect(host, port);
  }
  bool connected = false;
  for (addrinfo* a = list; a && !connected && running_; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      connected = ConnectIpv4(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, port);
    } else if (a->ai_family == AF_INET6) {
      connected = ConnectIpv6(a->ai_addr, port);
    }
  }
  freeaddrinfo(list);
  return connected;
}

bool LinuxTcpClient::SendRaw(const char* data, size_t length) {
  // Held for the whole send, so the handle stays open and the bytes of two callers do not mix.
  ScopedLock guard(socketLock_);
  if (socket_ < 0 || closeRequested_) return false;
  size_t done = 0;
  while (done < length) {
    // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a broken
    // connection into an error instead of a signal that would end the process.
    ssize_t n = send(socket_, data + done, length - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Does one step: reads from the open socket, or makes the pending connection attempt. A connection
// attempt returns 0 whether it worked or not, so the caller looks at the state to tell.
int LinuxTcpClient::Recv(char* buffer, size_t size) {
  int fd;
  {
    ScopedLock guard(socketLock_);
    // Carries out a close another thread asked for, now that no read is using the handle.
    if (closeRequested_ && socket_ >= 0) {
      close(socket_);
      socket_ = -1;
      closeRequested_ = false;
    }
    fd = socket_;
  }
  if (fd >= 0) {
    ssize_t n = recv(fd, buffer, size, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      cocos2d::log("nErr < 0 : %d", static_cast<int>(n));
      // Our own close ends the read too; only the far end's is news.
      const bool ours = !running_ || state_ == kClosed;
      // Must follow the line above: Close sets kClosed itself, which would make every far-end
      // close look like our own.
      Close();
      if (!ours) sink_->streamEnded();
    }
    return static_cast<int>(n);
  }
  if (host_.empty()) return 0;
  cutter_.reset();
  std::string host;
  host.swap(host_);  // one attempt only, whatever its outcome
  if (ConnectHost(host, port_)) {
    SendRaw("GET_VIDEO", 9);
  } else if (running_) {
    sink_->connectFailed();
  }
  return 0;
}

void LinuxTcpClient::idle() {
  std::unique_lock<std::mutex> lock(idleMutex_);
  idleWake_.wait_for(lock, std::chrono::milliseconds(kIdlePauseMs), [&] { return !running_; });
}

void LinuxTcpClient::recvThread() {
  receiveThreadId_ = std::this_thread::get_id();
  std::vector<char> buffer(kReceiveSize);
  while (running_) {
    int n = Recv(buffer.data(), buffer.size());
    if (n < 1) {
      // A result below 1 while connected follows a fresh connection or an interrupted read, so the
      // next read starts without a pause.
      bool connectedNow = state_ == kConnected;
      if (!connectedNow) idle();
      continue;
    }
    parseStream(buffer.data(), static_cast<size_t>(n));
  }
}

void LinuxTcpClient::parseStream(const char* data, size_t size) {
  std::vector<LanStreamCutter::Item> items;
  bool wellFormed = cutter_.feed(data, size, &items);
  for (LanStreamCutter::Item& item : items) {
    if (item.header) {
      int cameraId = 0;
      // With no view registered there is no camera id for the header, so it is dropped; the
      // records behind it are still offered to the sink.
      if (!sink_->playCameraId(&cameraId)) continue;
      sink_->postHeaderFrame(CameraChannelPacket::streamHeader(static_cast<uint32_t>(cameraId), item.data));
      continue;
    }
    sink_->deliverRecord(item.data, item.type == LocalStreamMessage::kKeyUnit);
  }
  // The records before a violation are whole and go on; nothing after it
  // can be trusted.
  if (!wellFormed) {
    cocos2d::log("LinuxTcpClient: malformed stream (%zu bytes buffered), closing",
                 cutter_.buffered());
    Close();
  }
}
