// The exit and entry delays of the home security system: fetched from the
// account's options when shown, sent back by Done, which leaves only once
// the server took them. UI thread only (frames come through the event bus).
#pragma once

#include <json/value.h>

#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/frame/BaseLayout.h"

class ItemSwitchButtonStd;

class SecuritySettingLayer : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "SecuritySettingLayer";
  static constexpr int kSliderMax = 120;
  // Done waits this long for the server to take the delays.
  static constexpr float kSaveSeconds = 10;

  // The four delay keys of a "parameters" text: switches as 0/1, lengths as
  // numbers (0 for a key that is missing or not a number).
  struct Delays {
    bool exitOn = false;
    int exitTime = 0;
    bool entryOn = false;
    int entryTime = 0;
  };
  static Delays parseDelays(const std::string& parameters);
  // The request body of the save: the delays as text plus this client's
  // push registration.
  static std::string saveBody(const Delays& delays);

  static SecuritySettingLayer* create(const cocos2d::Size& size);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void save();

  // The delays the controls show now; the flags say whether all exist.
  bool currentDelays(Delays* out) const;
  bool isSaving() const { return saving_; }

 protected:
  SecuritySettingLayer() = default;
  bool initWithSize(const cocos2d::Size& size);

 private:
  void showDelays(const Delays& delays);
  void addDelayRows(int titleId, int timeTitleId, const char* sliderName, bool on, int time);
  void onSaveReply(const Json::Value& reply);
  void onSaveTimeout();
  static void backToPanel();

  cocos2d::Size size_;
  cocos2d::ui::ListView* list_ = nullptr;
  AwaitedReply wait_;
  bool saving_ = false;
  ItemSwitchButtonStd* exitSwitch_ = nullptr;
  ItemSwitchButtonStd* entrySwitch_ = nullptr;
  cocos2d::ui::Slider* exitSlider_ = nullptr;
  cocos2d::ui::Slider* entrySlider_ = nullptr;
};
