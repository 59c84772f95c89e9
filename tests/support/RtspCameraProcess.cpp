#include "support/RtspCameraProcess.h"

namespace testsupport {

bool RtspCameraProcess::start(const std::string& user, const std::string& password, const std::string& audio) {
  const std::string script = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/rtsp/rtsp_camera.py";
  return process_.start(script, {"0", user, password, audio});
}

bool RtspCameraProcess::startCounting(const std::string& captureLog) {
  const std::string script = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/rtsp/rtsp_camera.py";
  return process_.start(script, {"0", "", "", "none", captureLog});
}

}  // namespace testsupport
