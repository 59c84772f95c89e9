// The configuration parameters of one device, read from its product's
// configuration file, one form row each with the value the store holds; a
// change goes to the device's hub (152 on class 112), and the hub's report
// of a configuration value rebuilds the form. Typed numbers are checked
// against the parameter's range before they are sent. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"
#include "zwave/store/ZWaveConfigReader.h"

class ZWaveDeviceSetConfiguration : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "ZWaveDeviceSetConfiguration";
  static constexpr const char* kOutOfRange = "This value is out of range.";
  static constexpr int kOverlaySeconds = 120;

  static ZWaveDeviceSetConfiguration* create(const cocos2d::Size& size, int deviceId);

  virtual bool init(const cocos2d::Size& size, int deviceId);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void loadConfiguration();
  void buildForm();
  void openDeviceSettings();
  // What the rows do, by value position (tests drive them as a user would).
  void pick(size_t valueIndex, const std::string& label);
  void editNumber(size_t valueIndex, const std::string& text);
  void submit(size_t valueIndex, const std::string& text);
  void pressButton(size_t valueIndex, bool down);

  const std::vector<ZWaveConfigValue>& getValues() const { return values; }
  // The text a list or bool row shows now ("" for other rows).
  std::string shownValue(size_t valueIndex) const;
  cocos2d::ui::ListView* getList() const { return list; }

 protected:
  ZWaveDeviceSetConfiguration() = default;
  ~ZWaveDeviceSetConfiguration() override;

 private:
  cocos2d::ui::Layout* buildRow(size_t i, float width);
  std::string currentValue(const ZWaveConfigValue& value) const;
  void openPickList(size_t valueIndex);
  void send(const ZWaveConfigValue& value, const Json::Value& v, bool overlay);

  int deviceId = 0;
  std::vector<ZWaveConfigValue> values;
  bool tableReadable = false;
  bool nothingToSet = false;
  int awaitingReplies = 0;
  cocos2d::ui::ListView* list = nullptr;
};
