/*
 * Turns a dimmer's level into two mirrored sliders, a tinted picture and two marked buttons. A tap
 * or a released slider sends the new level and starts a walk of the display slider, while
 * slot.value, the tint and the marks stay as they are until a report arrives. That report goes
 * through updateView, which ends the walk and puts both sliders on the reported level. The user
 * slider doubles as the walk's target, so it has to be set before startFalseMove.
 */
#include "zwave/models/ZWaveMultilevelPanel.h"

#include <algorithm>
#include <cstdlib>

#include "ui/base/LayoutValues.h"
#include "zwave/models/ZWaveTwoButtonPanel.h"
#include "zwave/store/ZWaveData.h"

namespace {

cocos2d::ui::Slider* makeSlider(const char* bar, const char* ball, float x) {
  auto* slider = cocos2d::ui::Slider::create();
  slider->loadBarTexture(bar);
  slider->loadSlidBallTextures(ball);
  // With the maximum at 99, the slider's percent is the position itself, and position and level
  // add up to 99.
  slider->setMaxPercent(ZWaveMultilevelPanel::kMaxLevel);
  slider->setPosition(cocos2d::Vec2(x, 25));
  return slider;
}

}  // namespace

uint8_t ZWaveMultilevelPanel::tintBlue(int level) {
  level = std::clamp(level, 0, kMaxLevel);
  // Level 0 gives 255 (white), level 99 gives 0 (yellow), and level 50 gives 49 x 255 / 99 = 126.
  return static_cast<uint8_t>(static_cast<float>(kMaxLevel - level) * 255.0f / kMaxLevel);
}

bool ZWaveMultilevelPanel::initPanel(int id) {
  float w = panelWidth();
  setContentSize(cocos2d::Size(w, kHeight));
  image = cocos2d::ui::ImageView::create("zwave_device/zwave_device_light.png");
  image->setName("state");
  image->setPosition(cocos2d::Vec2(150, 150));
  addChild(image);
  onBtn = ZWaveTwoButtonPanel::makeButton("ON", cocos2d::Vec2(w - 150, 200));
  onBtn->addClickEventListener([this](cocos2d::Ref*) { turnOn(); });
  addChild(onBtn);
  offBtn = ZWaveTwoButtonPanel::makeButton("OFF", cocos2d::Vec2(w - 150, 100));
  offBtn->addClickEventListener([this](cocos2d::Ref*) { turnOff(); });
  addChild(offBtn);
  user = makeSlider("zwave_device/zwave_device_dimmer_line.png", "zwave_device/zwave_device_dimmer_line_bt.png", w * 0.5f);
  user->setName("userSlider");
  user->addEventListener([this](cocos2d::Ref* s, cocos2d::ui::Slider::EventType t) { onSliderEvent(s, t); });
  addChild(user);
  // Drawn over the user's slider and untouchable: it shows the device.
  display = makeSlider("zwave_device/zwave_device_dimmer_line_display.png",
                       "zwave_device/zwave_device_dimmer_line_display_bt.png", w * 0.5f);
  display->setName("displaySlider");
  display->setTouchEnabled(false);
  addChild(display);

  ZWaveDevice device;
  // The widgets exist by now because updateView below uses them without null checks.
  if (!initIdentity(id, &device)) return false;
  int stored = valueAsByte(ZWaveData::readClassValue(device.parameters, 1, kZWaveClassSwitchMultilevel, 0));
  slot.value = static_cast<uint8_t>(std::min(stored, kMaxLevel));
  user->setPercent(kMaxLevel - slot.value);
  updateView();
  return true;
}

void ZWaveMultilevelPanel::updateView() {
  // 255 is Z-Wave's "last level": shown as full.
  slot.value = static_cast<uint8_t>(std::min<int>(slot.value, kMaxLevel));
  image->setColor(cocos2d::Color3B(255, 255, tintBlue(slot.value)));
  user->setPercent(kMaxLevel - slot.value);
  display->setPercent(kMaxLevel - slot.value);
  // A step left running would pull the display slider away from the level just reported.
  if (isScheduled(kFalseMoveKey)) unschedule(kFalseMoveKey);
  onMarked = slot.value != 0;
  onBtn->loadTextureNormal(onMarked ? ZWaveTwoButtonPanel::kMarked : ZWaveTwoButtonPanel::kUnmarked);
  offBtn->loadTextureNormal(onMarked ? ZWaveTwoButtonPanel::kUnmarked : ZWaveTwoButtonPanel::kMarked);
}

cocos2d::Color3B ZWaveMultilevelPanel::imageTint() const { return image->getColor(); }

// Level 30 puts the user slider at 69; out-of-range values are clamped before they are shown or
// sent.
void ZWaveMultilevelPanel::sendValue(int value) {
  int level = std::clamp(value, 0, kMaxLevel);
  user->setPercent(kMaxLevel - level);
  startFalseMove();
  sendSetValue(slot.key, level, node.addrId);
}

void ZWaveMultilevelPanel::startFalseMove() {
  int a = display->getPercent();
  int b = user->getPercent();
  stepCount = 0;
  if (a == b) return;
  moveStart = a;
  // From 99 to 69 the step is -1, and the distance of 30 becomes the repeat count.
  moveStep = b > a ? 1 : -1;
  // The engine counts repeats after the first run; the equality stop in
  // falseMoveStep ends the walk on the user's position either way.
  schedule([this](float) { falseMoveStep(); }, kStepInterval, static_cast<unsigned>(std::abs(b - a)), 0,
           kFalseMoveKey);
}

void ZWaveMultilevelPanel::falseMoveStep() {
  ++stepCount;
  display->setPercent(moveStart + moveStep * stepCount);
  if (display->getPercent() == user->getPercent() && isScheduled(kFalseMoveKey)) unschedule(kFalseMoveKey);
}

// The remembered value is a position, not a level: 40 sends level 59. Position 99 would mean off,
// so it stands for nothing remembered and sends full level. Nothing is sent when the slider
// already stands at the remembered position.
void ZWaveMultilevelPanel::turnOn() {
  int r = remembered;
  if (r == kMaxLevel) {
    sendValue(kMaxLevel);
  } else if (r != user->getPercent()) {
    sendValue(kMaxLevel - r);
  }
}

void ZWaveMultilevelPanel::turnOff() {
  // Already off: going on would overwrite the remembered position with the off position.
  if (user->getPercent() == kMaxLevel) return;
  // Saved before sendValue, which moves the user slider to 99.
  remembered = static_cast<uint8_t>(user->getPercent());
  sendValue(0);
}

void ZWaveMultilevelPanel::onSliderEvent(cocos2d::Ref*, cocos2d::ui::Slider::EventType type) {
  // Only letting go of the ball sends, so one drag makes one request.
  if (type != cocos2d::ui::Slider::EventType::ON_SLIDEBALL_UP) return;
  startFalseMove();
  sendSetValue(slot.key, kMaxLevel - user->getPercent(), node.addrId);
}

void ZWaveMultilevelPanel::onEvent(EventCustonServerFrame* frame) {
  if (handleSetReply(frame)) return;
  Json::Value data = nodeReport(frame);
  if (data.isNull() || !matchesKey(data, slot.key)) return;
  slot.value = valueAsByte(data["value"]);
  updateView();
}
