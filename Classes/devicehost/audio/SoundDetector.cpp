/*
 * Turns a series of loudness levels into on and off calls of the sound hook. Each feed call
 * advances a small state machine: collect levels for a mean, compare with a moving baseline, then
 * wait for the alarm to end. The baseline stands still during an alarm, so the threshold moves
 * then only if a setting changes.
 */
#include "devicehost/audio/SoundDetector.h"

#include <chrono>

#include "core/session/CameraAlarmState.h"

SoundDetector::SoundDetector(int factor, Hooks hooks) : hooks_(std::move(hooks)), factor_(factor) {
  if (!hooks_.nowUs) {
    hooks_.nowUs = [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  if (!hooks_.sound) hooks_.sound = [](bool on) { CameraAlarmState::getInstance()->setSound(on); };
}

void SoundDetector::enable() {
  enabled_ = true;
  state_ = kCalibrating;
}

void SoundDetector::disable() {
  enabled_ = false;
  state_ = kCalibrating;
}

void SoundDetector::feed(int level) {
  if (!enabled_) return;
  const int64_t nowUs = hooks_.nowUs();
  const int64_t now = nowUs / 1'000'000;
  switch (state_.load()) {
    case kCalibrating:
      if (samples_.size() < kCalibrationLevels) {
        samples_.push_back(level);
        return;
      }
      {
        int sum = 0;
        for (int s : samples_) sum += s;
        baseline_ = sum / static_cast<int>(kCalibrationLevels);
      }
      samples_.clear();
      state_ = kQuiet;
      return;  // this call's level only closes the calibration
    case kQuiet:
      if (level < baseline_) {
        baseline_ = level;
        dropUs_ = nowUs;
      }
      if (nowUs - dropUs_ > kDriftDelayUs) ++baseline_;
      // With a baseline of 40, step 10 and factor 1, a level of 60 raises the alarm.
      if (now - lastAlarmSeconds_ >= kRealarmSeconds && level >= threshold()) {
        lastAlarmSeconds_ = now;
        state_ = kAlarm;
        hooks_.sound(true);
      }
      return;
    case kAlarm:
      // The hold counts from the start of the alarm: raised at second 100 with a hold of 5, it can
      // end at 105, and the next can rise at 110.
      if (level >= threshold() || now - lastAlarmSeconds_ < hold_) return;
      state_ = kQuiet;
      hooks_.sound(false);
      return;
  }
}
