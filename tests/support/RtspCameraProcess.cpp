/*
 * Turns each kind of camera into an argument list for one Python script, and leaves starting,
 * freezing and ending the process to PortReportingProcess.
 */
#include "support/RtspCameraProcess.h"

namespace testsupport {

namespace {

std::string script() { return std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/rtsp/rtsp_camera.py"; }

}  // namespace

bool RtspCameraProcess::start(const std::string& user, const std::string& password, const std::string& audio) {
  return process_.start(script(), {"0", user, password, audio});
}

bool RtspCameraProcess::startClip(const std::string& clip, const std::string& user, const std::string& password,
                                  const std::string& audio) {
  return process_.start(script(), {"--clip", clip, "0", user, password, audio});
}

bool RtspCameraProcess::startCounting(const std::string& captureLog) {
  // The empty user and password keep their places in the list, so that captureLog still comes
  // fifth.
  return process_.start(script(), {"0", "", "", "none", captureLog});
}

}  // namespace testsupport
