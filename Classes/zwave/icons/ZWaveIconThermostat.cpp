/*
 * Writes the temperature as text over a fixed background picture, first from the stored value and
 * then from matching reports.
 */
#include "zwave/icons/ZWaveIconThermostat.h"

#include <cmath>

#include "zwave/store/ZWaveJson.h"

namespace {
const ZWaveValueKey kTemperatureKey{1, kZWaveClassSensorMultilevel, 1};

// A value that readDouble refuses becomes 0, so the button shows 0 degrees rather than the last
// reading.
double temperatureOf(const Json::Value& value) {
  double d = 0;
  return zwjson::readDouble(value, &d) ? d : 0;
}
}  // namespace

std::string ZWaveIconThermostat::temperatureText(double t) {
  // 21.9 gives 21, -3.7 gives -3, and -0.5 gives 0 without a minus sign.
  long whole = static_cast<long>(std::trunc(t));
  return std::to_string(whole) + "\u00B0";
}

bool ZWaveIconThermostat::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  auto* bg = cocos2d::ui::ImageView::create("main_icon_empty.png");
  bg->setName("bg");
  bg->setPosition(cocos2d::Vec2(kSide / 2, 117));
  addChild(bg);
  temperature = temperatureOf(valueAt(device, kTemperatureKey));
  redraw();
  return true;
}

void ZWaveIconThermostat::redraw() {
  // Only the text is replaced; the background has its own name, "bg", and stays.
  removeChildByName("value");
  shown = temperatureText(temperature);
  auto* text = cocos2d::ui::Text::create(shown, kCaptionFont, kCaptionSize);
  text->setName("value");
  text->setColor(cocos2d::Color3B::WHITE);
  text->setPosition(cocos2d::Vec2(kSide / 2, 117));
  addChild(text);
}

void ZWaveIconThermostat::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (data.isNull() || !ZWaveReport::matchesKey(data, kTemperatureKey)) return;
  temperature = temperatureOf(data["value"]);
  redraw();
}
