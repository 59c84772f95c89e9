#include "devicehost/capture/FaceDetector.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#include <vector>

#include "cocos2d.h"

// OpenCV's own worker pool stays off, as for the motion detector: the scan
// runs on the detect thread alone.
FaceDetector::FaceDetector() { cv::setNumThreads(0); }
FaceDetector::~FaceDetector() = default;

bool FaceDetector::loaded() const { return !pico_.empty() || (classifier_ && !classifier_->empty()); }

bool FaceDetector::loadDefault() {
  cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
  std::string path = files->fullPathForFilename(kTrainedCascade);
  if (!path.empty() && files->isFileExist(path)) {
    if (loadPico(files->getStringFromFile(path))) return true;
    cocos2d::log("FaceDetector: %s is not a cascade of the size it announces; using %s", kTrainedCascade,
                 kSystemCascade);
  }
  return loadOpenCv(kSystemCascade);
}

bool FaceDetector::loadPico(const std::string& bytes) { return pico_.load(bytes); }

bool FaceDetector::loadOpenCv(const std::string& path) {
  try {
    auto classifier = std::make_unique<cv::CascadeClassifier>();
    if (!classifier->load(path)) {
      cocos2d::log("FaceDetector: cannot load %s", path.c_str());
      return false;
    }
    classifier_ = std::move(classifier);
    return true;
  } catch (const cv::Exception& e) {
    cocos2d::log("FaceDetector: %s", e.what());
    return false;
  }
}

int FaceDetector::detect(const uint8_t* luma, int width, int height, int stride) {
  if (!luma || width <= 0 || height <= 0 || stride < width) return 0;
  const int maxSize = std::min(width, height);
  if (!pico_.empty()) {
    std::vector<Detection> found;
    return pico_.findObjects(&found, kMaxDetections, luma, height, width, stride, 1.1f, 0.1f, kMinSize,
                             maxSize);
  }
  if (!classifier_) return 0;
  try {
    cv::Mat grey(height, width, CV_8UC1, const_cast<uint8_t*>(luma), static_cast<size_t>(stride));
    std::vector<cv::Rect> faces;
    // The frontal cascade is trained on 24-pixel faces; a face an eighth of
    // the picture's height is a person near the camera, as the trained
    // cascade's 128 pixels are at 1080 lines.
    const int minSize = std::min(std::max(24, maxSize / 8), maxSize);
    classifier_->detectMultiScale(grey, faces, 1.1, 3, 0, cv::Size(minSize, minSize), cv::Size(maxSize, maxSize));
    return static_cast<int>(std::min<size_t>(faces.size(), kMaxDetections));
  } catch (const cv::Exception& e) {
    cocos2d::log("FaceDetector: %s", e.what());
    return 0;
  }
}
