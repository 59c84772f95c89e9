/*
 * Picks and builds the home-screen button for each stored device and holds what the button classes
 * share. A subclass calls initCommon first, since it fills the node that report matching, value
 * requests and the tap all use, then draws its state with drawImage. Frames reach onEvent only
 * between onEnter and onExit.
 */
#include "zwave/icons/ZWaveMainIcon.h"

#include "core/bus/EventCustonListenerManager.h"
#include "ui/base/UITemplateLayout.h"
#include "zwave/icons/ZWaveIconContactSensorAll.h"
#include "zwave/icons/ZWaveIconDimmer.h"
#include "zwave/icons/ZWaveIconLight.h"
#include "zwave/icons/ZWaveIconLockAll.h"
#include "zwave/icons/ZWaveIconMotionSensorAll.h"
#include "zwave/icons/ZWaveIconSwitch.h"
#include "zwave/icons/ZWaveIconThermostat.h"
#include "zwave/icons/ZWaveIconUnknow.h"
#include "zwave/screens/ZWaveDeviceView.h"
#include "zwave/store/ZWaveData.h"

std::vector<cocos2d::ui::Widget*> ZWaveMainIcon::createAllDeviceIcons() {
  std::vector<cocos2d::ui::Widget*> icons;
  std::vector<ZWaveDevice> devices = ZWaveData::getInstance()->getDeviceList();
  for (const ZWaveDevice& d : devices) {
    // A device whose button can't be built is left out. The buttons are autoreleased, so the
    // caller must add or retain them before the pool drains.
    if (ZWaveMainIcon* icon = createDeviceIcon(d.id)) icons.push_back(icon);
  }
  return icons;
}

ZWaveMainIcon* ZWaveMainIcon::createDeviceIcon(int deviceId) {
  ZWaveDevice device = ZWaveData::getInstance()->getDevice(deviceId);
  // The store answers an unknown id with a record whose id is 0.
  if (device.id == 0) return nullptr;
  switch (device.icon) {
    case kZWaveModelSwitch:
      return ZWaveIconSwitch::create(deviceId);
    case kZWaveModelMultipleSwitch:
    case kZWaveModelMultipleLight:
      return ZWaveIconDimmer::create(deviceId);
    case kZWaveModelLight:
      return ZWaveIconLight::create(deviceId);
    case kZWaveModelLock:
      return ZWaveIconLockAll::create(deviceId);
    case kZWaveModelThermostat:
      return ZWaveIconThermostat::create(deviceId);
    case kZWaveModelContactSensor:
      return ZWaveIconContactSensorAll::create(deviceId);
    case kZWaveModelMotionSensor:
      return ZWaveIconMotionSensorAll::create(deviceId);
    // Icon numbers without a button class of their own, such as kZWaveModelGarageDoor, get the
    // generic button.
    default:
      return ZWaveIconUnknow::create(deviceId);
  }
}

ZWaveMainIcon::~ZWaveMainIcon() {
  // Covers a button destroyed while still registered; onExit normally removes it earlier.
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool ZWaveMainIcon::init() {
  if (!cocos2d::ui::Button::init()) return false;
  setScale9Enabled(true);
  setContentSize(cocos2d::Size(kSide, kSide));
  setName(kNodeName);
  return true;
}

void ZWaveMainIcon::onEnter() {
  cocos2d::ui::Button::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // Sets the one click callback of the widget, so entering again replaces it and a tap still opens
  // one screen.
  addClickEventListener([this](cocos2d::Ref*) { openDeviceView(); });
}

void ZWaveMainIcon::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  cocos2d::ui::Button::onExit();
}

void ZWaveMainIcon::openDeviceView() { ZWaveDeviceView::open(node.deviceId); }

bool ZWaveMainIcon::initCommon(int deviceId, ZWaveDevice* device) {
  if (!ZWaveReport::storedNode(deviceId, device, &node)) return false;
  name = device->name;
  setTag(device->id);
  // The caption is cut to the button's width of 180, while name keeps the full text for
  // getDeviceName.
  std::string caption = UITemplateLayout::ellipsizeText(name, kCaptionFont, static_cast<int>(kCaptionSize), kSide);
  auto* text = cocos2d::ui::Text::create(caption, kCaptionFont, kCaptionSize);
  text->setName("caption");
  text->setColor(cocos2d::Color3B::WHITE);
  text->setPosition(cocos2d::Vec2(kSide / 2, 36));
  addChild(text);
  return true;
}

cocos2d::ui::ImageView* ZWaveMainIcon::drawImage(const std::string& file) {
  // Removed first, so that a lookup of "value" finds the current image. Rotation and colour go
  // with the old one, so callers set them on the image returned.
  removeChildByName("value");
  auto* image = cocos2d::ui::ImageView::create(file);
  image->setName("value");
  image->setPosition(cocos2d::Vec2(kSide / 2, 117));
  addChild(image);
  shown = file;
  return image;
}

Json::Value ZWaveMainIcon::valueAt(const ZWaveDevice& device, const ZWaveValueKey& key) {
  // Reads the record passed in and sends nothing to the hub; a fresh value needs requestValue.
  return ZWaveData::readClassValue(device.parameters, key.instance, key.classId, key.index);
}
