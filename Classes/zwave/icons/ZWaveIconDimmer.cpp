/*
 * Draws a dial once and turns a pointer over it to the device's level, taken first from the stored
 * value and then from matching hub reports.
 */
#include "zwave/icons/ZWaveIconDimmer.h"

#include <algorithm>

#include "zwave/models/ZWaveDeviceModel.h"

namespace {
const ZWaveValueKey kDimmerKey{1, kZWaveClassSwitchMultilevel, 0};
constexpr int kMaxLevel = 99;
}  // namespace

// Level 0 gives 0 degrees, 33 gives 33 * 210 / 99 = 70, and 99 gives 210; levels outside the range
// are clamped first.
float ZWaveIconDimmer::angleFor(int level) {
  return static_cast<float>(std::clamp(level, 0, kMaxLevel)) * kFullTurn / kMaxLevel;
}

bool ZWaveIconDimmer::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  auto* dial = cocos2d::ui::ImageView::create("main_icon_dimmer.png");
  dial->setName("bg");
  dial->setPosition(cocos2d::Vec2(kSide / 2, 117));
  addChild(dial);
  // A byte can hold up to 255, so it is cut to 99: a stored 255 shows as full.
  value = std::min<uint8_t>(ZWaveDeviceModel::valueAsByte(valueAt(device, kDimmerKey)), kMaxLevel);
  redraw();
  return true;
}

void ZWaveIconDimmer::redraw() { drawImage("main_icon_dimmer_point.png")->setRotation(angleFor(value)); }

float ZWaveIconDimmer::pointerAngle() const {
  cocos2d::Node* pointer = getChildByName("value");
  return pointer ? pointer->getRotation() : 0;
}

void ZWaveIconDimmer::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (data.isNull() || !ZWaveReport::matchesKey(data, kDimmerKey)) return;
  value = std::min<uint8_t>(ZWaveDeviceModel::valueAsByte(data["value"]), kMaxLevel);
  redraw();
}
