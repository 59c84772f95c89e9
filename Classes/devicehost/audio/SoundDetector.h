// Sound alarms of this PC's camera: learns the quiet level from the first
// 20 levels, follows it down at once and up by 1 per reading a second after
// the last drop, and raises an alarm when a level stands
// step x factor + 10 above it. Fed on the microphone thread; settings are
// atomics written by the UI thread; the rest belongs to the feeding thread
// except the state, which a restart of calibration resets.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class SoundDetector {
 public:
  static constexpr size_t kCalibrationLevels = 20;
  static constexpr int64_t kRealarmSeconds = 10;
  // The baseline creeps up only this long after it last dropped.
  static constexpr int64_t kDriftDelayUs = 1'000'000;

  enum State { kCalibrating = 0, kQuiet = 1, kAlarm = 2 };

  struct Hooks {
    std::function<int64_t()> nowUs;  // wall clock, microseconds
    std::function<void(bool)> sound; // empty: CameraAlarmState::setSound
  };

  explicit SoundDetector(int factor = 1, Hooks hooks = {});

  void feed(int level);
  void enable();
  void disable();
  void setSensitivity(int sensitivity) { factor_ = 10 - sensitivity; }
  void setStep(int step) { step_ = step; }
  void setHold(int seconds) { hold_ = seconds; }

  int state() const { return state_.load(); }
  int baseline() const { return baseline_; }
  bool enabled() const { return enabled_.load(); }
  // The level at or above which an alarm rises now.
  int threshold() const { return baseline_ + step_ * factor_ + 10; }

 private:
  Hooks hooks_;
  std::atomic<int> factor_;
  std::atomic<int> step_{10};
  std::atomic<int> hold_{5};
  std::atomic<bool> enabled_{true};
  std::atomic<int> state_{kCalibrating};
  // Feeding thread only:
  int baseline_ = 0;
  std::vector<int> samples_;
  int64_t lastAlarmSeconds_ = 0;
  int64_t dropUs_ = 0;
};
