/*
 * Draws motion or idle as a picture with a caption. initPanel builds the idle look, has the state
 * object start from the stored device and requests the values it names from the hub. Reports for
 * this node then go through the same object, and updateView runs when it accepts one. shownMotion
 * remembers which picture is loaded.
 */
#include "zwave/models/ZWaveModelMotionSensorAll.h"

#include "ui/base/LayoutValues.h"

namespace {
constexpr const char* kIdleImage = "zwave_device/zwave_device_sensor_stop.png";
constexpr const char* kMotionImage = "zwave_device/zwave_device_sensor_motion.png";
}  // namespace

ZWaveModelMotionSensorAll* ZWaveModelMotionSensorAll::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelMotionSensorAll();
  if (panel && panel->init() && panel->initPanel(deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}

bool ZWaveModelMotionSensorAll::initPanel(int id) {
  float w = panelWidth();
  setContentSize(cocos2d::Size(w, kHeight));
  image = cocos2d::ui::ImageView::create(kIdleImage);
  image->setName("state");
  image->setPosition(cocos2d::Vec2(w / 2, 130));
  addChild(image);
  // Caption and picture both start idle, in step with shownMotion, which starts false; updateView
  // would otherwise skip a needed texture load.
  text = cocos2d::ui::Text::create("Motion restore", uiFontName, 24);
  text->setName("stateText");
  text->setPosition(cocos2d::Vec2(w / 2, 30));
  addChild(text);
  ZWaveDevice device;
  if (!initIdentity(id, &device)) return false;
  ZWaveSensorStart::Result start = state.start(device);
  // The identity must be set by now, as the requests are made for this panel's node.
  for (const ZWaveValueKey& key : start.reads) requestValue(key);
  // Without a stored state to read, the panel keeps the idle look it was built with until a report
  // arrives.
  if (start.read) updateView();
  return true;
}

std::string ZWaveModelMotionSensorAll::stateText() const { return text->getString(); }

void ZWaveModelMotionSensorAll::updateView() {
  bool motion = state.active();
  // Loads a texture only on a change, so repeated reports of the same state cost no reload.
  if (motion != shownMotion) image->loadTexture(motion ? kMotionImage : kIdleImage);
  shownMotion = motion;
  text->setString(motion ? "Motion detected" : "Motion restore");
}

void ZWaveModelMotionSensorAll::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeReport(frame);
  if (!data.isNull() && state.onReport(data)) updateView();
}
