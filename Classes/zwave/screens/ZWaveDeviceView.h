// The screen of one Z-Wave device: a card stacking the device's control
// panels, rebuilt from the store whenever the server's fresh copy of the
// device arrives (asked on every entry). A device the server no longer has
// is removed and announced, then the home screen opens. UI thread only.
#pragma once

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class ZWaveDeviceView : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "ZWaveDevice";
  // The name the settings, the configuration editor and a save confirmed
  // there show it under.
  static constexpr const char* kSettingsViewName = "ZWaveDeviceView";
  static constexpr int kOverlaySeconds = 120;
  static constexpr float kCardMargin = 50;

  // Autoreleased; null when its initialisation fails.
  static ZWaveDeviceView* create(const cocos2d::Size& size, int deviceId);
  // Shows a new screen for the device as the viewer's main content.
  static void open(int deviceId, const char* viewName = kViewName);

  virtual bool initWithSize(const cocos2d::Size& size, int deviceId);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);
  void buildPanels();
  void openEventList();
  void openSettings();

  int getDeviceId() const { return deviceId; }
  cocos2d::ui::ListView* list() const { return listView; }

 protected:
  ZWaveDeviceView() = default;
  ~ZWaveDeviceView() override;

 private:
  bool ask(uint8_t cmd, const std::string& body);
  void onDeviceReply(const std::string& text);
  void onControllerReply(const std::string& text);
  void onSaveReply(const std::string& text);
  void settle();

  int deviceId = 0;
  cocos2d::ui::ListView* listView = nullptr;
  // The replies this screen waits for; only they take the overlay down.
  bool awaitingDevice = false;
  bool awaitingControllers = false;
};
