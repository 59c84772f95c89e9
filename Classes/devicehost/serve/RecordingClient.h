// The relay of this PC's camera to one viewer through the gateway: reads the
// relay slot of the live-stream buffers, encrypts and sends frame-84 bodies
// over the data channel. Created once by the controller, then paused (stop
// request, no keep-alive for 20 s, link down) and resumed (start request,
// which also retargets it to the asking viewer) until destruction.
//
// Threads: the controller's (UI) calls and one relay thread. The viewer,
// pause state and keep-alive time are under the state lock; the thread
// handle and thread-needed under the thread lock; running is atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "core/base/LinuxLock.h"
#include "core/base/StopSignal.h"

class CameraServer;

class RecordingClient {
 public:
  static constexpr float kKeepAliveSeconds = 20.0f;
  static constexpr int kHeaderTries = 50;
  static constexpr int kRetryMs = 100;
  static constexpr int kIdleReadMs = 50;
  static constexpr size_t kPacketBuffer = 1024 * 1024;
  // The stream header travels in a 708-byte block; a longer one is refused.
  static constexpr size_t kHeaderBuffer = 708;

  RecordingClient(int viewer, int cameraId, CameraServer* buffers);
  ~RecordingClient();
  RecordingClient(const RecordingClient&) = delete;
  RecordingClient& operator=(const RecordingClient&) = delete;

  void init();
  // Resumes (or first starts) the relay toward viewer.
  void start(int viewer);
  // 0.1 s tick while running: 20 s without keep-alive pauses the relay.
  void tick(float dt);
  void keepAlive();
  void pause();
  // Sends the viewer the stop signal and joins the thread.
  void stop();

  bool isRunning() const { return running_.load(); }
  bool isPaused();
  int viewer();
  int cameraId() const { return cameraId_; }

 private:
  void threadMain();
  void relay();
  bool sendHeader(const std::string& header);
  bool sendBody(const std::string& body);
  void diagnostic(const char* text);

  const int cameraId_;
  CameraServer* const buffers_;
  std::atomic<bool> running_{false};
  StopSignal stop_;

  LinuxLock threadLock_;
  std::thread thread_;        // under threadLock_
  bool threadNeeded_ = true;  // under threadLock_

  LinuxLock stateLock_;
  int viewer_;                // under stateLock_
  bool paused_ = false;       // under stateLock_
  bool waitForSegment_ = false;
  bool headerSent_ = false;
  float keepAliveSeconds_ = 0;
};
