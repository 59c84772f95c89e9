#include "zwave/models/ZWaveModelContactSensorAll.h"

#include "ui/base/LayoutValues.h"
#include "zwave/models/ZWaveSensorStart.h"
#include "zwave/store/ZWaveReport.h"

namespace {
const ZWaveValueKey kBasicKey{1, kZWaveClassBasic, 0};
const ZWaveValueKey kSensorKey{1, kZWaveClassSensorBinary, 0};
constexpr uint8_t kBasicOn = 255;
}  // namespace

ZWaveModelContactSensorAll* ZWaveModelContactSensorAll::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelContactSensorAll();
  if (panel && panel->init() && panel->initPanel(deviceId, "zwave_device/zwave_device_sensor_close.png")) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}

bool ZWaveModelContactSensorAll::initPanel(int id, const std::string& startImage) {
  float w = panelWidth();
  setContentSize(cocos2d::Size(w, kHeight));
  image = cocos2d::ui::ImageView::create(startImage);
  image->setName("state");
  image->setPosition(cocos2d::Vec2(w / 2, 130));
  addChild(image);
  shownImage = startImage;
  text = cocos2d::ui::Text::create("", uiFontName, 24);
  text->setName("stateText");
  text->setPosition(cocos2d::Vec2(w / 2, 30));
  addChild(text);
  ZWaveDevice device;
  if (!initIdentity(id, &device)) return false;
  ZWaveSensorStart::Result start = ZWaveSensorStart::contact(device);
  for (const ZWaveValueKey& key : start.reads) requestValue(key);
  open = start.active;
  updateView();
  return true;
}

std::string ZWaveModelContactSensorAll::imageFor(bool isOpen) const {
  return isOpen ? "zwave_device/zwave_device_sensor_open.png" : "zwave_device/zwave_device_sensor_close.png";
}

std::string ZWaveModelContactSensorAll::stateText() const { return text->getString(); }

void ZWaveModelContactSensorAll::updateView() {
  std::string file = imageFor(open);
  if (file != shownImage) {
    image->loadTexture(file);
    shownImage = file;
  }
  text->setString(open ? "Open" : "Close");
  record.clear();
}

void ZWaveModelContactSensorAll::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeReport(frame);
  if (data.isNull()) return;
  if (matchesKey(data, kBasicKey)) {
    uint8_t v = valueAsByte(data["value"]);
    if (v == kBasicOn) open = true;
    if (v == 0) open = false;
    updateView();
  } else if (matchesKey(data, kSensorKey)) {
    open = valueAsBool(data["value"]);
    updateView();
  }
  if (!ZWaveReport::matchesClass(data, kZWaveClassAlarm)) return;
  // An index that does not read as a byte names no alarm field: not the type (0).
  uint8_t index = 0;
  if (!ZWaveReport::readByte(data, "index", &index)) return;
  bool state = open;
  if (record.apply(ZWaveAlarmRecord::Sensor::Contact, index,
                   ZWaveReport::byteOf(data, "value"), &state)) {
    open = state;
    updateView();
  }
}
