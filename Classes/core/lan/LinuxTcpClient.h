// The LAN stream client: one TCP connection to a PC camera's local stream
// server, "GET_VIDEO", then the stream header and media records handed to
// the live view. Its receive thread connects, reads and delivers; the owner
// (the video screen, UI thread) starts and destroys it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/LinuxLock.h"
#include "core/lan/LanStreamCutter.h"
#include "core/lan/LanStreamSink.h"

class LinuxTcpClient {
 public:
  static constexpr int kStreamPort = 18080;
  static constexpr size_t kReceiveSize = 16384;
  static constexpr int kReceiveBuffer = 131072;
  static constexpr int kSendBuffer = 8192;
  static constexpr int kIdlePauseMs = 1000;
  enum State { kConnected = 1, kClosed = 2, kConnecting = 3 };

  explicit LinuxTcpClient(LanStreamSink* sink = nullptr);
  virtual ~LinuxTcpClient();
  LinuxTcpClient(const LinuxTcpClient&) = delete;
  LinuxTcpClient& operator=(const LinuxTcpClient&) = delete;

  virtual bool ConnectIpv4(const void* address, int port);  // in_addr
  virtual bool ConnectIpv6(const void* address, int port);  // sockaddr_in6 with its scope
  virtual bool ConnectHost(const std::string& host, int port);
  virtual bool Connect(const std::string& dottedIpv4, int port);
  virtual void update(float dt) {}
  virtual bool SendRaw(const char* data, size_t length);
  virtual void Start();
  virtual void Close();

  bool startVideo(const std::string& host, int port);
  int getState() const { return state_.load(); }

 private:
  void recvThread();
  int Recv(char* buffer, size_t size);
  void parseStream(const char* data, size_t size);
  bool connectSocket(int family, const void* address, size_t length, const char* what);
  void idle();

  LanStreamSink defaultSink_;
  LanStreamSink* const sink_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  // Set by the receive thread itself: the handle above is written by Start
  // while that thread may already be running.
  std::atomic<std::thread::id> receiveThreadId_{};
  std::mutex idleMutex_;
  std::condition_variable idleWake_;

  // The handle, its sends and its close. Another thread's Close only shuts
  // the socket down; the receive thread closes the handle.
  LinuxLock socketLock_;
  int socket_ = -1;
  bool closeRequested_ = false;

  std::string host_;  // receive thread after Start; emptied after the one attempt
  int port_ = 0;
  std::atomic<int> state_{kClosed};
  LanStreamCutter cutter_;  // receive thread only
};
