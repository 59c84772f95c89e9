// The "NOTIFICATIONS" screen: owns the rows of the account's push, e-mail and
// notification options read with 53 and written with 54 on "Done". UI
// thread only.
#pragma once

#include <array>
#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class ItemSelectListStd;
class ItemSwitchButtonStd;

class Notifications : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr int kEventCount = 5;  // motion, sound, sensor, device, arm
  static constexpr int kMaxInterval = 60;

  // What the options reply (53) holds in its three nested JSON texts;
  // missing or malformed ones read as all off and 0.
  struct Options {
    bool activated = false;
    int when = 0;
    int interval = 0;
    std::array<bool, kEventCount> push{};
    std::array<bool, kEventCount> email{};
  };
  static Options readOptions(const Json::Value& reply);

  static Notifications* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  void onEnter() override;
  void onExit() override;
  void update(float dt) override {}
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void save();
  // The "When" row's choice: the explanation shows for "By System Arm Status".
  void toggleExplanation(int index);

  cocos2d::ui::ListView* rowList = nullptr;
  cocos2d::ui::Button* doneButton = nullptr;
  ItemSwitchButtonStd* activatedRow = nullptr;
  ItemSelectListStd* whenRow = nullptr;
  cocos2d::ui::Text* intervalText = nullptr;
  cocos2d::ui::Slider* intervalSlider = nullptr;
  std::array<ItemSwitchButtonStd*, kEventCount> pushRows{};
  std::array<ItemSwitchButtonStd*, kEventCount> emailRows{};

 private:
  void buildRows(const Options& options);
  void insertExplanation();
  void addIntervalRows(int interval);
  void addSwitches(int headerText, const std::array<bool, kEventCount>& on,
                   std::array<ItemSwitchButtonStd*, kEventCount>& rows);
  static std::string optionText(const std::array<ItemSwitchButtonStd*, kEventCount>& rows);

  cocos2d::Size viewSize;
};
