// The hub-mode home screen (account mode 3). This is its least form: an
// empty layout of the asked size; the hub's camera list is built on it.
// UI thread only.
#pragma once

#include "cocos2d.h"

class HubLayout : public cocos2d::ui::Layout {
 public:
  // Autoreleased; null for a size without area.
  static HubLayout* create(const cocos2d::Size& size);
  virtual bool initWithSize(const cocos2d::Size& size);

 protected:
  HubLayout() = default;
};
