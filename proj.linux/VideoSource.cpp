/*
 * Chooses the capture source and the frame size. createDefault() settles on a device name, builds
 * the matching source and logs what it found, without starting a capture.
 */
#include "VideoSource.h"

#include <cstdlib>

#include "SyntheticVideoSource.h"
#include "V4l2VideoSource.h"
#include "base/UserDefault.h"
#include "cocos2d.h"

size_t VideoSource::pickSize(const std::vector<VideoSize>& offered, int width, int height) {
  for (size_t i = 0; i < offered.size(); ++i) {
    // Both sides must match; there is no nearest size. Asking 800x600 of a list with 640x480 and
    // 1280x720 gives index 0.
    if (offered[i].width == width && offered[i].height == height) return i;
  }
  return 0;
}

std::unique_ptr<VideoSource> VideoSource::createDefault() {
  std::string device;
  if (const char* env = std::getenv("ORVENDALE_CAPTURE_DEVICE")) device = env;
  // A variable that is set but empty counts as unset, so the stored setting still gets its turn.
  if (device.empty() && cocos2d::UserDefault::getInstance()) {
    device = cocos2d::UserDefault::getInstance()->getStringForKey("CaptureDevice", "");
  }
  if (device == kSyntheticName) {
    cocos2d::log("Camera: the synthetic test picture, as the capture device setting asks");
    return std::make_unique<SyntheticVideoSource>();
  }
  if (device.empty()) device = kDefaultDevice;
  auto camera = std::make_unique<V4l2VideoSource>(device);
  // Asked each time camera mode starts: a webcam plugged in since is found.
  const std::string problem = camera->problem();
  if (problem.empty()) {
    cocos2d::log("Camera: %s", device.c_str());
  } else {
    cocos2d::log("Camera: no usable camera at %s: %s", device.c_str(), problem.c_str());
  }
  return camera;
}
