// The P2P output of this PC's camera: reads one reader slot of the
// live-stream buffers, encrypts and hands each message to the peer client,
// which gives it to every open live session. One output serves every peer;
// it ends by itself when no session takes its messages.
//
// Threads: start/stop on the P2P receive thread (through the controller) or
// the UI thread at destruction; one output thread. stop joins that thread,
// so the output thread itself never calls it. running is atomic, the thread
// handle under the thread lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/StopSignal.h"

class CameraServer;

class LocalRecordingClient {
 public:
  static constexpr int kHeaderTries = 50;
  static constexpr int kRetryMs = 100;
  static constexpr int kIdleReadMs = 50;
  static constexpr size_t kPacketBuffer = 1024 * 1024;
  static constexpr size_t kHeaderBuffer = 708;

  // Hands one live message to the P2P sessions; true when one took it.
  using Send = std::function<bool(const std::string& message)>;

  LocalRecordingClient(int cameraId, CameraServer* buffers, Send send);
  ~LocalRecordingClient();
  LocalRecordingClient(const LocalRecordingClient&) = delete;
  LocalRecordingClient& operator=(const LocalRecordingClient&) = delete;

  void init() {}
  void setP2PMode(bool on) { p2pMode_ = on; }
  void start();
  void stop();
  bool isRunning() const { return running_.load(); }
  // A viewer joined a running output: P2P sessions take a stream only from
  // its header on, so the header goes out again before the next packet.
  void requestHeader() { headerWanted_ = true; }

 private:
  void output();

  const int cameraId_;
  CameraServer* const buffers_;
  Send send_;
  std::atomic<bool> running_{false};
  std::atomic<bool> p2pMode_{false};
  std::atomic<bool> headerWanted_{false};
  StopSignal stop_;
  std::mutex threadMutex_;
  std::thread thread_;  // under threadMutex_
};
