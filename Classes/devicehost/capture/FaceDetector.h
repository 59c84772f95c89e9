// Finds faces in a grey picture: with the pixel-comparison cascade
// "res/trained.bin" when the user supplies one, else with OpenCV's frontal
// face cascade from the system's OpenCV data. Loaded on first use; one
// thread (the detect thread) at a time.
#pragma once

#include <memory>
#include <string>

#include "devicehost/capture/PicoCascade.h"

namespace cv {
class CascadeClassifier;
}

class FaceDetector {
 public:
  static constexpr const char* kTrainedCascade = "res/trained.bin";
  static constexpr const char* kSystemCascade =
      "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
  static constexpr int kMaxDetections = 10;
  static constexpr int kMinSize = 128;

  FaceDetector();
  ~FaceDetector();

  // "res/trained.bin" when it is present and well formed, else the system
  // cascade; false when neither loads.
  bool loadDefault();
  bool loadPico(const std::string& bytes);
  bool loadOpenCv(const std::string& path);
  bool loaded() const;
  bool usesPico() const { return !pico_.empty(); }

  // Faces found in the w x h luma plane (row stride bytes), at most 10.
  int detect(const uint8_t* luma, int width, int height, int stride);

 private:
  PicoCascade pico_;
  std::unique_ptr<cv::CascadeClassifier> classifier_;
};
