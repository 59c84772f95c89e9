// A real RTSP camera for tests: GStreamer's RTSP server (tests/peers/rtsp)
// in a child process on a free loopback port, killed and reaped when the
// object goes. Owned by one test thread.
#pragma once

#include <string>

#include "support/PortReportingProcess.h"

namespace testsupport {

class RtspCameraProcess {
 public:
  RtspCameraProcess() = default;
  RtspCameraProcess(const RtspCameraProcess&) = delete;
  RtspCameraProcess& operator=(const RtspCameraProcess&) = delete;

  // audio: "aac", "pcmu" or "none"; an empty user serves without
  // authentication. False when the server could not start (no GStreamer).
  bool start(const std::string& user, const std::string& password, const std::string& audio);
  // A camera whose pictures are an H.264 file's (Annex B, from a key
  // frame), looped at 25 a second without encoding: cheap enough to run
  // many at a high resolution.
  bool startClip(const std::string& clip, const std::string& user, const std::string& password,
                 const std::string& audio);
  // A camera without authentication or sound whose pictures carry their
  // frame number, each capture's number and wall time (epoch ms) logged
  // as a line "<number> <ms>" to captureLog.
  bool startCounting(const std::string& captureLog);
  // Ends the camera at once (a camera switched off mid-stream).
  void stop() { process_.stop(); }
  // The camera hangs (its process stopped: sessions open, nothing sent)
  // or comes back.
  void freeze(bool frozen) { process_.freeze(frozen); }
  int port() const { return process_.port(); }

 private:
  PortReportingProcess process_;
};

}  // namespace testsupport
