// Motion and face alarms of this PC's camera, and the RGBA picture for the
// preview and the snapshot. The capture thread hands over frames (one
// waits at most, later ones are dropped); the detect thread analyses the
// waiting one. The lock guards only the pending frame; settings are atomics
// written by the UI thread; the rest belongs to the detect thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/background_segm.hpp>

#include "devicehost/capture/FaceDetector.h"

class CameraPlayer;

class MotionDetector {
 public:
  // The motion picture is at most this wide.
  static constexpr int kMotionWidth = 480;
  // A new motion or face alarm needs this long since the last one.
  static constexpr int64_t kRealarmSeconds = 30;
  static constexpr int kFaceMode = 4;

  enum State { kInitialising = 0, kQuiet = 1, kMoving = 2 };

  // What the detector tells and asks the rest of the system; empty members
  // take the defaults (wall clock, this PC's camera record, CameraAlarmState,
  // AccountData's snapshot).
  struct Hooks {
    std::function<int64_t()> nowSeconds;
    std::function<int()> alarmMode;
    std::function<void(bool)> motion;
    std::function<void(bool)> face;
    std::function<void(const std::string& rgba, int width, int height)> snapshot;
  };

  explicit MotionDetector(int sensitivity, Hooks hooks = {});
  ~MotionDetector();

  // Copies the frame (w x h x 3/2 bytes of planar 4:2:0) unless one waits.
  void pushFrame(const uint8_t* yuv, size_t n, int width, int height, CameraPlayer* preview);
  // Analyses the waiting frame; false when none waited.
  bool analyse();

  void enable();
  void disable();
  void setSensitivity(int sensitivity) { sensitivity_ = sensitivity == 0 ? 1 : sensitivity; }
  void setScale(int scale) { scale_ = scale; }
  void setHold(int seconds);
  // Face scans use this detector instead of the default one (tests).
  void setFaceDetector(std::unique_ptr<FaceDetector> detector);

  int state() const { return state_.load(); }
  bool enabled() const { return enabled_.load(); }
  bool facePending() const { return facePending_.load(); }
  // Size of the last motion picture (0 x 0 before the first analysis).
  int motionWidth() const { return motionWidth_; }
  int motionHeight() const { return motionHeight_; }

  // Size a bounding box must exceed on a mask cols x rows.
  static void thresholds(int sensitivity, int scale, int cols, int rows, int* width, int* height);

 private:
  struct Frame {
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;
    CameraPlayer* preview = nullptr;
  };

  int64_t now();
  void showPicture(const Frame& frame);
  void scanFaces(const Frame& frame);
  bool moving(const std::vector<uint8_t>& luma, int width, int height);
  void step(bool isMoving);
  void setMotionAlarm(bool on);

  Hooks hooks_;
  std::mutex mutex_;
  Frame pending_;           // under mutex_
  bool hasPending_ = false; // under mutex_

  std::atomic<int> sensitivity_;
  std::atomic<int> scale_{1};
  std::atomic<int> state_{kInitialising};
  std::atomic<bool> enabled_{false};
  std::atomic<int> hold_{3};
  std::atomic<int64_t> lastAlarm_{0};
  std::atomic<bool> facePending_{false};
  std::atomic<bool> resetRequested_{false};

  // Detect thread only:
  cv::Ptr<cv::BackgroundSubtractorMOG2> subtractor_;
  std::unique_ptr<FaceDetector> faces_;
  bool facesTried_ = false;
  int motionWidth_ = 0;
  int motionHeight_ = 0;
};
