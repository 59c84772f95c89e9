// The home screen's button of one Z-Wave device: its name and an image
// drawn from a few live values, kept current from the hub's reports while
// it is shown; a tap opens the device's screen. The subclasses differ in
// the values they watch and draw. Buttons never set a value. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "zwave/store/ZWaveRecords.h"
#include "zwave/store/ZWaveReport.h"

class ZWaveMainIcon : public cocos2d::ui::Button, public abm::EventCustomDelegate {
 public:
  static constexpr float kSide = 180;
  static constexpr float kCaptionSize = 24;
  static constexpr const char* kCaptionFont = "fonts/arial.ttf";
  static constexpr const char* kNodeName = "zwave";

  // One button per stored device, in store order.
  static std::vector<cocos2d::ui::Widget*> createAllDeviceIcons();
  // The button class by the device's icon number; null when not stored.
  static ZWaveMainIcon* createDeviceIcon(int deviceId);

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override {}
  void openDeviceView();

  int getDeviceId() const { return node.deviceId; }
  const std::string& getDeviceName() const { return name; }
  // The image drawn now (the "value" child's file), or the text shown.
  const std::string& shownImage() const { return shown; }

 protected:
  ~ZWaveMainIcon() override;
  // Identity and caption; false when the device is not stored.
  bool initCommon(int deviceId, ZWaveDevice* device);
  // Replaces the "value" child by an image of that file.
  cocos2d::ui::ImageView* drawImage(const std::string& file);
  Json::Value nodeData(EventCustonServerFrame* frame) const { return ZWaveReport::nodeData(frame, node); }
  void requestValue(const ZWaveValueKey& key) { ZWaveReport::requestValueLimited(node, key); }
  static Json::Value valueAt(const ZWaveDevice& device, const ZWaveValueKey& key);

  std::string name;
  ZWaveReport::Node node;
  std::string shown;

  template <class T>
  static T* make(int deviceId) {
    auto* icon = new (std::nothrow) T();
    if (icon && icon->init()) {
      icon->autorelease();
      return icon->initWithDevice(deviceId) ? icon : nullptr;
    }
    delete icon;
    return nullptr;
  }
};
