/*
 * Turns camera frames into preview pictures, snapshots and motion or face alarms. pushFrame()
 * leaves a copy in a one-frame slot, and analyse() takes it out, shows it, scans it for faces if
 * an earlier picture asked for that, then shrinks its luma plane and passes the verdict of
 * moving() to step(). That state machine raises and ends alarms through the hooks. Motion and face
 * alarms share lastAlarm_, so either one delays the next.
 */
#include "devicehost/capture/MotionDetector.h"

#include <json/value.h>

#include <chrono>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <opencv2/video.hpp>

#include "cocos2d.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "devicehost/capture/CameraPlayer.h"

namespace {

constexpr int kHistory = 500;
constexpr double kVarianceThreshold = 16.0;

// Parsed afresh on each call, so a changed setting counts from the next motion; a missing field
// gives mode 0.
int cameraAlarmMode() {
  Json::Value parameters = stringToJson(AccountData::getInstance()->getLocalCameraInfo().parameters);
  return jsonfields::getInt(parameters, "alarm_mode", 0);
}

}  // namespace

MotionDetector::MotionDetector(int sensitivity, Hooks hooks)
    : hooks_(std::move(hooks)), sensitivity_(sensitivity == 0 ? 1 : sensitivity) {
  // Every empty hook gets a default, because calling an empty std::function throws and the later
  // code calls hooks without checking.
  if (!hooks_.nowSeconds) {
    hooks_.nowSeconds = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  if (!hooks_.alarmMode) hooks_.alarmMode = cameraAlarmMode;
  if (!hooks_.motion) hooks_.motion = [](bool on) { CameraAlarmState::getInstance()->setMotion(on); };
  if (!hooks_.face) hooks_.face = [](bool on) { CameraAlarmState::getInstance()->setFace(on); };
  if (!hooks_.snapshot) {
    hooks_.snapshot = [](const std::string& rgba, int w, int h) {
      AccountData::getInstance()->setSnapshotData(reinterpret_cast<const unsigned char*>(rgba.data()), rgba.size(),
                                                  static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    };
  }
  try {
    // OpenCV would otherwise run its loops on a worker pool of its own,
    // threads this program neither owns nor joins; one 480-wide picture
    // every 200 ms needs none of them.
    cv::setNumThreads(0);
    subtractor_ = cv::createBackgroundSubtractorMOG2(kHistory, kVarianceThreshold, false);
  } catch (const cv::Exception& e) {
    // subtractor_ stays null here; analyse() then still shows pictures and scans faces but skips
    // motion.
    cocos2d::log("MotionDetector: %s", e.what());
  }
}

MotionDetector::~MotionDetector() = default;

int64_t MotionDetector::now() { return hooks_.nowSeconds(); }

void MotionDetector::pushFrame(const uint8_t* yuv, size_t n, int width, int height, CameraPlayer* preview) {
  if (!yuv || width <= 0 || height <= 0 || (width & 1) || (height & 1)) return;
  if (n != static_cast<size_t>(width) * height * 3 / 2) return;
  std::lock_guard<std::mutex> guard(mutex_);
  // While a frame waits, newer ones are dropped before the copy, so a slow analysis costs the
  // caller little.
  if (hasPending_) return;
  pending_.bytes.assign(yuv, yuv + n);
  pending_.width = width;
  pending_.height = height;
  pending_.preview = preview;
  hasPending_ = true;
}

void MotionDetector::enable() {
  enabled_ = true;
  // Alarms stay off until one still picture has been seen; clearing lastAlarm_ keeps an earlier
  // alarm from delaying the first new one.
  state_ = kInitialising;
  lastAlarm_ = 0;
}

void MotionDetector::disable() {
  enabled_ = false;
  state_ = kInitialising;
  lastAlarm_ = 0;
}

void MotionDetector::setHold(int seconds) {
  hold_ = seconds;
  // With the alarm time at 0 the hold counts as elapsed, so a running alarm can end at the next
  // still picture.
  lastAlarm_ = 0;
}

void MotionDetector::setFaceDetector(std::unique_ptr<FaceDetector> detector) {
  faces_ = std::move(detector);
  // Marks loading as done, so scanFaces() keeps this detector; passing null therefore turns face
  // scans off.
  facesTried_ = true;
}

void MotionDetector::thresholds(int sensitivity, int scale, int cols, int rows, int* width, int* height) {
  // Higher sensitivity gives smaller limits, down to 10 pixels at 11. Sensitivity 5 and scale 10
  // on 480x270: k = 60, width 28.8 + 10 = 38, height 16.2 + 10 = 26, both truncated.
  const double k = static_cast<double>((11 - sensitivity) * scale);
  *width = static_cast<int>(k * cols / 100.0 / 10.0 + 10.0);
  *height = static_cast<int>(k * rows / 100.0 / 10.0 + 10.0);
}

bool MotionDetector::analyse() {
  Frame frame;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!hasPending_) return false;
    frame = std::move(pending_);
    pending_ = Frame();
    hasPending_ = false;
  }
  const int w = frame.width;
  const int h = frame.height;
  // Comes before the enabled check, so preview and snapshot work with detection off.
  showPicture(frame);
  if (facePending_) scanFaces(frame);
  if (!enabled_ || !subtractor_) return true;
  // Motion is judged on the luma plane: brightness is what a moving body
  // changes most, and the chroma planes alone miss a grey intruder.
  const double f = w > kMotionWidth ? static_cast<double>(kMotionWidth) / w : 1.0;
  std::vector<uint8_t> picture;
  try {
    cv::Mat luma(h, w, CV_8UC1, frame.bytes.data());
    cv::Mat small;
    // Pictures no wider than kMotionWidth keep their size; they are not enlarged.
    cv::resize(luma, small, cv::Size(static_cast<int>(w * f), static_cast<int>(h * f)), 0, 0, cv::INTER_LINEAR);
    motionWidth_ = small.cols;
    motionHeight_ = small.rows;
    picture.assign(small.datastart, small.dataend);
  } catch (const cv::Exception& e) {
    cocos2d::log("MotionDetector: %s", e.what());
    return true;
  }
  step(moving(picture, motionWidth_, motionHeight_));
  return true;
}

void MotionDetector::showPicture(const Frame& frame) {
  std::string rgba(static_cast<size_t>(frame.width) * frame.height * 4, '\0');
  try {
    // I420 is passed as one single-channel matrix: 720 luma rows plus 360 rows of chroma make
    // 1080.
    cv::Mat yuv(frame.height * 3 / 2, frame.width, CV_8UC1, const_cast<uint8_t*>(frame.bytes.data()));
    cv::Mat out(frame.height, frame.width, CV_8UC4, rgba.data());
    cv::cvtColor(yuv, out, cv::COLOR_YUV2RGBA_I420);
  } catch (const cv::Exception& e) {
    cocos2d::log("MotionDetector: %s", e.what());
    return;
  }
  if (frame.preview && !frame.preview->isAsleep()) frame.preview->setFrame(rgba, frame.width, frame.height);
  hooks_.snapshot(rgba, frame.width, frame.height);
}

void MotionDetector::scanFaces(const Frame& frame) {
  const int64_t t = now();
  // facePending_ stays set, so later pictures try again once the interval is over.
  if (t - lastAlarm_ < kRealarmSeconds) return;
  if (!facesTried_) {
    // Set before loading, so a failed load is not repeated for each picture.
    facesTried_ = true;
    auto detector = std::make_unique<FaceDetector>();
    if (detector->loadDefault()) faces_ = std::move(detector);
  }
  if (!faces_) return;
  cocos2d::log("face deteceding...");
  // Only the luma plane is a picture; the planes after it are chroma.
  int count = faces_->detect(frame.bytes.data(), frame.width, frame.height, frame.width);
  if (count < 1) return;
  lastAlarm_ = t;
  cocos2d::log("face deteced: %d", count);
  hooks_.face(true);
  // Entering kMoving lets step() end this alarm after the hold, reported through
  // hooks_.motion(false).
  state_ = kMoving;
  facePending_ = false;
}

bool MotionDetector::moving(const std::vector<uint8_t>& luma, int width, int height) {
  try {
    cv::Mat picture(height, width, CV_8UC1, const_cast<uint8_t*>(luma.data()));
    cv::Mat blurred, mask;
    cv::GaussianBlur(picture, blurred, cv::Size(5, 5), 3.0, 3.0);
    // apply() also updates the background model, so each picture both is judged and teaches the
    // next judgement.
    subtractor_->apply(blurred, mask);
    if (mask.empty()) return false;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    int wT = 0, hT = 0;
    const int s = sensitivity_;
    thresholds(s, scale_, mask.cols, mask.rows, &wT, &hT);
    for (const auto& contour : contours) {
      cv::Rect box = cv::boundingRect(contour);
      bool wide = box.width > wT, tall = box.height > hT;
      // Above 5 one exceeded side is enough, otherwise both are needed. At scale 10 on 480x270, a
      // 50x20 box is no motion at 5 (limits 38 and 26) but is motion at 6 (34 and 23).
      if (s > 5 ? (wide || tall) : (wide && tall)) return true;
    }
  } catch (const cv::Exception& e) {
    cocos2d::log("MotionDetector: %s", e.what());
  }
  return false;
}

void MotionDetector::step(bool isMoving) {
  const int64_t t = now();
  switch (state_.load()) {
    case kInitialising:
      if (!isMoving) {
        state_ = kQuiet;
        cocos2d::log("motion detect ######### initing video");
      }
      break;
    case kQuiet:
      if (!isMoving) break;
      // In this mode motion raises no alarm itself: it only asks for a face scan, which starts
      // with the next picture, and the state stays quiet.
      if (hooks_.alarmMode() == kFaceMode) {
        facePending_ = true;
        break;
      }
      if (t - lastAlarm_ >= kRealarmSeconds) {
        lastAlarm_ = t;
        state_ = kMoving;
        cocos2d::log("motion detect ######### moving");
        hooks_.motion(true);
      }
      break;
    case kMoving:
      // The hold runs from the alarm's start, not from the last motion: with an alarm at 100 and a
      // hold of 10, stillness at 104 waits until 110, while motion lasting to 130 ends at the
      // first still picture after it.
      if (!isMoving && t - lastAlarm_ >= hold_) {
        facePending_ = false;
        state_ = kQuiet;
        cocos2d::log("motion detect ######### no move");
        hooks_.motion(false);
      }
      break;
  }
}
