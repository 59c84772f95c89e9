// One number wheel: five recycled labels on a moving strip that follows the
// finger, flings five cells on a quick swipe, snaps to whole cells and wraps
// round. Owns its range, value and callback; UI thread only.
#pragma once

#include <array>
#include <functional>

#include "cocos2d.h"
#include "ui/dates/WheelRange.h"

class EditCellScrollView : public cocos2d::ui::ScrollView {
 public:
  enum Mode { kNoMode = 0, kListMode = 1, kRangeMode = 2 };
  enum Direction { kNone = 0, kUp = 1, kDown = 2 };

  static EditCellScrollView* create();
  bool init() override;
  void setup(const cocos2d::Size& size);
  void setValueChangedCallback(const std::function<void(cocos2d::Ref*)>& callback) { valueChangedCallback = callback; }

  // Range mode over minimum..maximum showing value; then loadValue().
  void setRange(int minimum, int maximum, int value);
  void setValue(int value) { currentValue = value; }
  int getValue() const { return currentValue; }
  int getMode() const { return mode; }
  void setWrapAround(bool flag) { wrapAround = flag; }
  void loadValue();
  // Strip back at its origin and the labels at their build places around
  // the current value.
  void resetDisplay();
  void settle();
  void updateLabels();

  void update(float dt) override;
  bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event) override;

  cocos2d::Node* strip = nullptr;
  std::array<cocos2d::ui::Text*, 5> labels{};
  int getCellHeight() const { return cellHeight; }

  static constexpr float kFlingTime = 0.5f;  // a drag shorter than this flings
  static constexpr int kFlingCells = 5;
  static constexpr float kDragThreshold = 5;  // units before a touch becomes a drag

 private:
  void showAround(int value);
  static float labelBaseY(int i, float h);

  std::function<void(cocos2d::Ref*)> valueChangedCallback;
  cocos2d::LayerColor* upperLine = nullptr;
  cocos2d::LayerColor* lowerLine = nullptr;
  int mode = kNoMode;
  WheelRange range;
  int currentValue = 0;
  bool dragging = false;
  int direction = kNone;
  bool wrapAround = true;
  float upperBound = 0;
  float lowerBound = 0;
  int cellHeight = 1;
  float dragTime = 0;
};
