/*
 * Shows the charge as one line of text and keeps it current from hub reports. initPanel builds the
 * labels and draws the stored value; from then on onEvent puts each matching report into the slot,
 * and updateView turns the slot into text through textFor.
 */
#include "zwave/models/ZWaveModelBattery.h"

#include "ui/base/LayoutValues.h"
#include "zwave/store/ZWaveData.h"

namespace {
constexpr uint8_t kFull = 100;
}

ZWaveModelBattery* ZWaveModelBattery::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelBattery();
  if (panel && panel->init() && panel->initPanel(deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}

// Every byte above 100 reads "Low", so 255 does and 101 would too, while 100 still gives "100%"
// and 0 gives "0%".
std::string ZWaveModelBattery::textFor(uint8_t percent) {
  return percent > kFull ? "Low" : std::to_string(percent) + "%";
}

bool ZWaveModelBattery::initPanel(int id) {
  float w = panelWidth();
  setContentSize(cocos2d::Size(w, kHeight));
  auto* title = cocos2d::ui::Text::create("Battery Level", uiFontName, uiFontSize);
  title->setName("title");
  title->setPosition(cocos2d::Vec2(150, 25));
  addChild(title);
  value = cocos2d::ui::Text::create("0%", uiFontName, uiFontSize);
  value->setName("state");
  value->setPosition(cocos2d::Vec2(w - 150, 25));
  addChild(value);
  ZWaveDevice device;
  // The labels are already children here, so when create deletes the panel after a false they go
  // with it.
  if (!initIdentity(id, &device)) return false;
  slot.value = valueAsByte(ZWaveData::readClassValue(device.parameters, 1, kZWaveClassBattery, 0));
  updateView();
  return true;
}

std::string ZWaveModelBattery::valueText() const { return value->getString(); }

void ZWaveModelBattery::updateView() { value->setString(textFor(slot.value)); }

void ZWaveModelBattery::onEvent(EventCustonServerFrame* frame) {
  if (handleSetReply(frame)) return;
  Json::Value data = nodeReport(frame);
  // A report on another value of the same node also gets this far; the key check keeps it out of
  // the slot.
  if (data.isNull() || !matchesKey(data, slot.key)) return;
  slot.value = valueAsByte(data["value"]);
  updateView();
}
