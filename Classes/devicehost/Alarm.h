// The siren overlay: a full-screen layer with a pulsing alarm icon that
// loops "warning.pcm" until touched, then offers to disarm the home
// security system (behind the user's password). Plays through the camera's
// audio controller in camera mode, else through one of its own. UI thread;
// its sound goes to the audio engine's queue under that queue's lock.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "cocos2d.h"

class AudioController;

class Alarm : public cocos2d::ui::Layout {
 public:
  static constexpr const char* kNodeName = "alarm";
  static constexpr const char* kSirenFile = "warning.pcm";
  static constexpr int kZOrder = 11111;
  static constexpr size_t kPieceBytes = 2048;
  // The siren is queued again once fewer packets than this wait.
  static constexpr int kRefillBelow = 5;

  // Replaces any shown overlay with a new one on the running scene.
  static void show();
  static void dismiss();
  static Alarm* create();
  // While set, the camera screen ignores talk-back.
  static bool isSirenSounding() { return sirenSounding().load(); }

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;
  void onTouched();

  // The siren file cut into speaker packets: 2048-byte pieces and the rest.
  static std::vector<std::string> pieces(const std::string& pcm);

 protected:
  Alarm() = default;
  ~Alarm() override;

 private:
  static std::atomic<bool>& sirenSounding();
  AudioController* audio();
  void fitWindow();

  std::unique_ptr<AudioController> ownAudio_;
  cocos2d::EventListenerTouchOneByOne* touch_ = nullptr;
};
