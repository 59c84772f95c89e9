/*
 * Draws an open or closed state as a picture with a caption. initPanel lays out the view, has the
 * state object start from the stored device and asks the hub for the values it names; later
 * reports pass through the same object, and a redraw follows when it accepts one. The picture
 * comes from the virtual imageFor, so a subclass can change it while the caption stays "Open" or
 * "Close".
 */
#include "zwave/models/ZWaveModelContactSensorAll.h"

#include "ui/base/LayoutValues.h"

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
  // Must name the texture the image was created with, since updateView compares against it to
  // decide on a reload.
  shownImage = startImage;
  text = cocos2d::ui::Text::create("", uiFontName, 24);
  text->setName("stateText");
  text->setPosition(cocos2d::Vec2(w / 2, 30));
  addChild(text);
  ZWaveDevice device;
  if (!initIdentity(id, &device)) return false;
  // Needs the identity copied by initIdentity just above, because the requests are made for this
  // panel's node.
  for (const ZWaveValueKey& key : state.start(device).reads) requestValue(key);
  updateView();
  return true;
}

std::string ZWaveModelContactSensorAll::imageFor(bool isOpen) const {
  return isOpen ? "zwave_device/zwave_device_sensor_open.png" : "zwave_device/zwave_device_sensor_close.png";
}

std::string ZWaveModelContactSensorAll::stateText() const { return text->getString(); }

void ZWaveModelContactSensorAll::updateView() {
  std::string file = imageFor(state.active());
  if (file != shownImage) {
    image->loadTexture(file);
    shownImage = file;
  }
  text->setString(state.active() ? "Open" : "Close");
}

void ZWaveModelContactSensorAll::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeReport(frame);
  if (!data.isNull() && state.onReport(data)) updateView();
}
