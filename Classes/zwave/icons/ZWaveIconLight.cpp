/*
 * Colours the bulb picture from the stored on/off value, then again for each hub report that
 * matches the key.
 */
#include "zwave/icons/ZWaveIconLight.h"

#include "zwave/models/ZWaveDeviceModel.h"

namespace {
const ZWaveValueKey kLightKey{1, kZWaveClassSwitchBinary, 0};
}

bool ZWaveIconLight::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  on = ZWaveDeviceModel::valueAsBool(valueAt(device, kLightKey));
  redraw();
  return true;
}

void ZWaveIconLight::redraw() {
  // The tint multiplies the picture, so white leaves it unchanged; drawImage makes a new image, so
  // the colour must be set each time.
  drawImage("main_icon_light.png")->setColor(on ? cocos2d::Color3B(255, 255, 0) : cocos2d::Color3B::WHITE);
}

cocos2d::Color3B ZWaveIconLight::bulbColour() const {
  cocos2d::Node* image = getChildByName("value");
  return image ? image->getColor() : cocos2d::Color3B::WHITE;
}

void ZWaveIconLight::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (data.isNull() || !ZWaveReport::matchesKey(data, kLightKey)) return;
  on = ZWaveDeviceModel::valueAsBool(data["value"]);
  redraw();
}
