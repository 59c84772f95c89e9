// The device panels with a state picture and two buttons that set one value
// of the device (switch, light, basic device, garage door, lock): the
// button whose action matches the device's state is marked, and the look
// follows the hub's reports, never the tap itself. UI thread only.
#pragma once

#include <string>

#include "zwave/models/ZWaveDeviceModel.h"

class ZWaveTwoButtonPanel : public ZWaveDeviceModel {
 public:
  static constexpr float kHeight = 200;
  static constexpr const char* kMarked = "zwave_device/zwave_device_bt_on.png";
  static constexpr const char* kUnmarked = "zwave_device/zwave_device_bt_off.png";

  struct Spec {
    ZWaveValueKey key;
    std::string startImage;
    std::string onImage;   // "" keeps the image as it is
    std::string offImage;
    bool tint = false;     // the light: yellow when on, white when off
    std::string upperCaption;
    std::string lowerCaption;
    bool upperTurnsOn = true;
    Json::Value onValue = true;
    Json::Value offValue = false;
    bool byteValue = false;  // read unsigned, on when not 0
    bool toServer = false;   // 152 goes to the server, which routes it
  };

  // A panel's button: its caption on the unmarked image, named after the
  // caption; the multilevel panels use it too.
  static cocos2d::ui::Button* makeButton(const std::string& caption, const cocos2d::Vec2& at);

  void onEvent(EventCustonServerFrame* frame) override;

  bool isOn() const { return on; }
  // What the panel shows now.
  const std::string& stateImage() const { return shownImage; }
  const std::string& upperImage() const { return shownUpper; }
  const std::string& lowerImage() const { return shownLower; }
  cocos2d::Color3B imageTint() const;
  cocos2d::ui::Button* upperButton() const { return upper; }
  cocos2d::ui::Button* lowerButton() const { return lower; }

  void tapUpper();
  void tapLower();

 protected:
  // Widgets and the start-up look, then the stored value.
  bool initPanel(const Spec& spec, int deviceId);
  void updateView();
  // Reports on this node that do not carry the panel's own value.
  virtual void onOtherReport(const Json::Value& data) {}
  void setOn(bool value) { on = value; }
  const Spec& spec() const { return spec_; }

 private:
  void readValue(const Json::Value& value);
  void setImage(const std::string& file);

  Spec spec_;
  ZWaveValueSlot slot;
  bool on = false;
  cocos2d::ui::ImageView* image = nullptr;
  cocos2d::ui::Button* upper = nullptr;
  cocos2d::ui::Button* lower = nullptr;
  std::string shownImage, shownUpper, shownLower;
};
