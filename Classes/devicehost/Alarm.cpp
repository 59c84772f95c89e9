/*
 * Covers the running scene with an alarm overlay and keeps the siren playing for as long as the
 * overlay stays there. Creating an overlay sets the shared siren flag and picks the sound path:
 * the registered capture controller's audio if there is one, else an AudioController of its own
 * with its own output. The scheduled update refills the speaker queue, and leaving the scene
 * clears the flag, the queued sound and the own output. A touch removes the overlay and hands over
 * to AlarmDisarm.
 */
#include "devicehost/Alarm.h"

#include "core/session/AccountData.h"
#include "devicehost/AlarmDisarm.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/capture/CameraController.h"

namespace {
constexpr int kAlarmSampleRate = 8000;
constexpr float kPulseSeconds = 1.0f;
constexpr float kPulseScale = 1.5f;
constexpr const char* kUpdateKey = "Alarm::update";
}  // namespace

std::atomic<bool>& Alarm::sirenSounding() {
  static std::atomic<bool> sounding{false};
  return sounding;
}

void Alarm::show() {
  // The old overlay has to leave before the new one is created: its onExit clears the siren flag
  // and closes the audio output, which the new overlay's init then sets up again.
  dismiss();
  cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
  if (!scene) return;
  if (Alarm* overlay = create()) scene->addChild(overlay, kZOrder);
}

void Alarm::dismiss() {
  cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
  if (!scene) return;
  if (cocos2d::Node* shown = scene->getChildByName(kNodeName)) shown->removeFromParentAndCleanup(true);
}

Alarm* Alarm::create() {
  auto* overlay = new (std::nothrow) Alarm();
  if (overlay && overlay->init()) {
    overlay->autorelease();
    return overlay;
  }
  delete overlay;
  return nullptr;
}

Alarm::~Alarm() = default;

bool Alarm::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  setName(kNodeName);
  if (auto* background = cocos2d::Sprite::create("background.png")) {
    background->setName("background");
    addChild(background, -1);
  }
  if (auto* icon = cocos2d::Sprite::create("icon-alarm-white.png")) {
    icon->setName("icon");
    addChild(icon);
    icon->runAction(cocos2d::RepeatForever::create(
        cocos2d::Sequence::create(cocos2d::ScaleTo::create(kPulseSeconds, kPulseScale),
                                  cocos2d::ScaleTo::create(kPulseSeconds, 1.0f))));
  }
  fitWindow();
  sirenSounding() = true;
  if (CameraController* camera = AccountData::getInstance()->getLocalDeviceController()) {
    camera->clearAudioPackets();
  } else if (!ownAudio_) {
    ownAudio_ = std::make_unique<AudioController>(2);
    openAudioOutput(kAlarmSampleRate, 1);
  }
  return true;
}

void Alarm::onEnter() {
  cocos2d::ui::Layout::onEnter();
  schedule([this](float dt) { update(dt); }, kUpdateKey);
  touch_ = cocos2d::EventListenerTouchOneByOne::create();
  touch_->setSwallowTouches(true);
  touch_->onTouchBegan = [](cocos2d::Touch*, cocos2d::Event*) { return true; };
  touch_->onTouchEnded = [this](cocos2d::Touch*, cocos2d::Event*) { onTouched(); };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch_, this);
}

void Alarm::onExit() {
  if (touch_) getEventDispatcher()->removeEventListener(touch_);
  touch_ = nullptr;
  unschedule(kUpdateKey);
  sirenSounding() = false;
  // Several packets are usually still queued at this point; without the clearing the siren would
  // sound on after the overlay is gone.
  if (CameraController* camera = AccountData::getInstance()->getLocalDeviceController()) camera->clearAudioPackets();
  if (ownAudio_) {
    ownAudio_->clearAudioPackets();
    closeAudioOutput();
    ownAudio_.reset();
  }
  cocos2d::ui::Layout::onExit();
}

AudioController* Alarm::audio() {
  if (CameraController* camera = AccountData::getInstance()->getLocalDeviceController()) {
    return camera->getAudioController();
  }
  return ownAudio_.get();
}

std::vector<std::string> Alarm::pieces(const std::string& pcm) {
  std::vector<std::string> out;
  // 5000 bytes give pieces of 2048, 2048 and 904 bytes; an empty string gives no piece.
  for (size_t off = 0; off < pcm.size(); off += kPieceBytes) out.push_back(pcm.substr(off, kPieceBytes));
  return out;
}

// The siren may come while a landscape screen shows, which then gives the
// portrait window back: the overlay keeps covering the window it is in.
void Alarm::fitWindow() {
  const cocos2d::Size win = cocos2d::Director::getInstance()->getWinSize();
  if (getContentSize().equals(win)) return;
  setContentSize(win);
  const cocos2d::Vec2 centre(win.width / 2, win.height / 2);
  for (const char* name : {"background", "icon"}) {
    if (cocos2d::Node* node = getChildByName(name)) node->setPosition(centre);
  }
}

void Alarm::update(float) {
  fitWindow();
  AudioController* sound = audio();
  // The whole file is queued again as soon as fewer than kRefillBelow packets wait, before the
  // queue runs dry, which makes the siren loop. With 5 or more waiting the tick ends here and the
  // file is not read.
  if (!sound || sound->getPacketCount() >= kRefillBelow) return;
  std::string pcm = cocos2d::FileUtils::getInstance()->getStringFromFile(kSirenFile);
  CameraController* camera = AccountData::getInstance()->getLocalDeviceController();
  for (const std::string& piece : pieces(pcm)) {
    if (camera) {
      camera->playAudioPacket(piece, false);
    } else {
      sound->pushPacket(piece, false);
    }
  }
}

void Alarm::onTouched() {
  // The overlay goes first: the question stands on the screen below it.
  retain();
  // This drops the scene's reference, which could delete the object while its own method still
  // runs; the retain above holds it until the release below.
  removeFromParentAndCleanup(true);
  AlarmDisarm::getInstance()->ask();
  release();
}
