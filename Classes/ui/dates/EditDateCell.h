// Holder of one number wheel inside the time picker. UI thread only.
#pragma once

#include <functional>

#include "cocos2d.h"

class EditCellScrollView;

class EditDateCell : public cocos2d::Node {
 public:
  static EditDateCell* create();
  bool init() override;
  void setup(const cocos2d::Size& size);
  void setValueChangedCallback(const std::function<void(cocos2d::Ref*)>& callback);

  EditCellScrollView* wheel = nullptr;
};
