// Settings row with an on/off switch; the switch's state is the row's value.
// Owns its callback; UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class SelectItem;

class ItemSwitchButtonStd : public cocos2d::ui::Layout {
 public:
  using Callback = std::function<void(cocos2d::Ref*)>;

  static ItemSwitchButtonStd* create();
  // The four trailing texts (captions and images of an older switch) are
  // accepted for callers and not used.
  static ItemSwitchButtonStd* createWithTitle(const std::string& title, const Callback& changedCallback, bool on,
                                              const std::string& onText = "", const std::string& offText = "",
                                              const std::string& onImage = "", const std::string& offImage = "");
  bool init() override;

  bool isOn() const;
  void onSwitchClicked(cocos2d::Ref* sender);

  SelectItem* switchItem = nullptr;

 private:
  Callback changedCallback;
};
