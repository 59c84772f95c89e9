// The camera screen's local preview: a placeholder picture replaced by the
// newest RGBA frame of the motion detector, refreshed 25 times a second
// while awake. The detect thread stores frames under the frame lock; the UI
// thread owns the widget and takes the newest frame out under the same lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "cocos2d.h"

class CameraPlayer : public cocos2d::ui::Layout {
 public:
  static constexpr const char* kPlaceholder = "video_placeholder.png";
  static constexpr float kRefreshSeconds = 0.04f;  // 25 Hz

  static CameraPlayer* create();
  bool init() override;
  void setContentSize(const cocos2d::Size& size) override;
  void onEnter() override;
  void onExit() override;

  // Any thread: the newest picture wins; an older one not yet shown is dropped.
  void setFrame(const std::string& rgba, int width, int height);
  void setSleep(bool asleep);
  bool isAsleep() const { return asleep_.load(); }

  // UI thread: shows the newest frame now (the scheduled refresh's work).
  void refresh(float dt = 0.0f);
  cocos2d::Sprite* sprite() const { return sprite_; }
  // Frames shown since creation and frames replaced before they were shown.
  int shownFrames() const { return shown_; }
  int skippedFrames();

 protected:
  CameraPlayer() = default;

 private:
  void coverContent();

  std::mutex frameMutex_;
  std::string frame_;  // under frameMutex_; empty when nothing new
  int frameWidth_ = 0;  // under frameMutex_
  int frameHeight_ = 0; // under frameMutex_
  int skipped_ = 0;     // under frameMutex_
  std::atomic<bool> asleep_{false};
  cocos2d::Sprite* sprite_ = nullptr;  // UI thread
  int shown_ = 0;                      // UI thread
};
