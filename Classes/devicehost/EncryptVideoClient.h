// The relay of one of the hub's IP cameras to a viewer: pulls the camera's
// RTSP stream with FFmpeg, describes it with a stream header, gives AAC
// frames their ADTS headers, encrypts and sends frame-84 bodies over the
// gateway's data channel. The address (with the camera's credentials) comes
// from the account's record; it never appears in a log or a message.
//
// Threads: the controller's (UI) calls and one relay thread, joined by stop
// or by the controller once done. Every field the two share is atomic or
// under the state mutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/StopSignal.h"

class RtspPacketSource;

class EncryptVideoClient {
 public:
  static constexpr float kKeepAliveSeconds = 20.0f;
  static constexpr int kRetryMs = 1000;
  static constexpr int kChannelWaitMs = 100;
  // FFmpeg's socket time-out for the camera, microseconds.
  static constexpr const char* kSocketTimeoutUs = "5000000";
  static constexpr const char* kProbeSize = "38000";
  static constexpr uint32_t kMaxTimeMs = 4'200'000'000u;

  EncryptVideoClient(std::string address, int viewer, int cameraId);
  ~EncryptVideoClient();
  EncryptVideoClient(const EncryptVideoClient&) = delete;
  EncryptVideoClient& operator=(const EncryptVideoClient&) = delete;

  void init();
  // On: the viewer gets the stream (its header again at the next key
  // frame); off: with no other output the relay stops.
  void setServerOutput(bool on);
  // The viewer that asked last gets the stream, from its header on: the
  // relay turns to it at its next packet, with the newest key frame.
  void setViewer(int viewer);
  void start();
  // Sends the viewer the stop signal and joins the thread.
  void stop();
  // The same without waiting: the thread ends soon, stop() or the
  // destructor joins it.
  void stopDetached();
  void tick(float dt);
  void keepAlive();

  bool isRunning() const { return running_.load(); }
  bool isEnded() const { return ended_.load(); }
  bool isThreadDone() const { return threadDone_.load(); }
  int cameraId() const { return cameraId_; }
  // The viewer that asked last.
  int viewer();
  // Packets written to the viewer so far.
  int packetsWritten() const { return written_.load(); }

  // The address with its credentials replaced, for logs and messages.
  static std::string redacted(const std::string& address);

 private:
  void threadMain();
  // 1 open failure, 0 otherwise.
  int openRtsp();
  // Sends the opened stream to the viewer until it ends or the relay stops.
  void relay(RtspPacketSource& source, const std::string& streamHeader);
  void sendStopSignal();
  bool sendBody(const std::string& body);

  const std::string address_;
  const int cameraId_;
  std::atomic<bool> running_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> threadDone_{false};
  std::atomic<bool> serverOutput_{false};
  std::atomic<int> headerRequest_{0};
  std::atomic<int> written_{0};
  // The viewer the stream goes to now; the relay thread turns it to the
  // one that asked last together with that viewer's header, so that nothing
  // of the stream reaches a viewer before its header.
  std::atomic<int> sendingTo_{0};
  StopSignal stop_;
  std::thread thread_;  // controller's thread only

  std::mutex mutex_;
  int viewer_;               // under mutex_
  float keepAliveSeconds_ = 0;  // under mutex_
};
