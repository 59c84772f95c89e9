#include "VideoSource.h"

#include <sys/stat.h>

#include <cstdlib>

#include "SyntheticVideoSource.h"
#include "V4l2VideoSource.h"
#include "base/UserDefault.h"

size_t VideoSource::pickSize(const std::vector<VideoSize>& offered, int width, int height) {
  for (size_t i = 0; i < offered.size(); ++i) {
    if (offered[i].width == width && offered[i].height == height) return i;
  }
  return 0;
}

std::unique_ptr<VideoSource> VideoSource::createDefault() {
  std::string device;
  if (const char* env = std::getenv("ORVENDALE_CAPTURE_DEVICE")) device = env;
  if (device.empty() && cocos2d::UserDefault::getInstance()) {
    device = cocos2d::UserDefault::getInstance()->getStringForKey("CaptureDevice", "");
  }
  if (device != "synthetic") {
    if (device.empty()) device = "/dev/video0";
    struct stat st {};
    if (stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
      auto camera = std::make_unique<V4l2VideoSource>(device);
      if (!camera->sizes().empty()) return camera;
    }
  }
  return std::make_unique<SyntheticVideoSource>();
}
