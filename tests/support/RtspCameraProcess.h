// A real RTSP camera for tests: GStreamer's RTSP server (tests/peers/rtsp)
// in a child process on a free loopback port, killed and reaped when the
// object goes. Owned by one test thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class RtspCameraProcess {
 public:
  RtspCameraProcess() = default;
  RtspCameraProcess(const RtspCameraProcess&) = delete;
  RtspCameraProcess& operator=(const RtspCameraProcess&) = delete;
  ~RtspCameraProcess() { stop(); }

  // audio: "aac", "pcmu" or "none"; an empty user serves without
  // authentication. False when the server could not start (no GStreamer).
  bool start(const std::string& user, const std::string& password, const std::string& audio);
  // Ends the camera at once (a camera switched off mid-stream).
  void stop();
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
