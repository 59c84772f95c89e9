// An IP camera that keeps its RTSP session and stops sending pictures
// (tests/peers/rtsp/stalling_camera.py, Python's standard library only) in
// a child process on a free loopback port, killed and reaped when the
// object goes; and the H.264 clip its sessions send. Owned by one test
// thread.
#pragma once

#include <string>

#include "support/PortReportingProcess.h"

namespace testsupport {

class StallingCameraProcess {
 public:
  enum class Quiet {
    kNothing,   // nothing more on the session
    kRtcpOnly,  // RTCP sender reports only, five a second
  };
  struct Plan {
    std::string clip;      // H.264 Annex B from a key frame (makeClip)
    int pictures = 0;      // what each session sends before it falls quiet
    Quiet quiet = Quiet::kNothing;
    int resumeAt = 0;      // sessions played from this one on (1: the first) stream on; 0: none
    bool interleaved = false;     // RTP only inside the RTSP connection (UDP refused)
    bool parameterSets = true;    // the SPS and PPS in the session description
    std::string requestLog;       // when set: each request's method, a line each
  };

  StallingCameraProcess() = default;
  StallingCameraProcess(const StallingCameraProcess&) = delete;
  StallingCameraProcess& operator=(const StallingCameraProcess&) = delete;

  // False when the camera did not start.
  bool start(const Plan& plan);
  void stop() { process_.stop(); }
  int port() const { return process_.port(); }

  // Two seconds of ffmpeg's test pattern, 160x120 at 25 a second, five key
  // frames a second (a few pictures before a stall hold one the library
  // gives a time: it gives the session's first none); false when ffmpeg
  // failed.
  static bool makeClip(const std::string& path);

 private:
  PortReportingProcess process_;
};

}  // namespace testsupport
