// Full-screen time picker: an hour and a minute wheel on a grey panel,
// closed by a tap outside the panel. Owns its time value and done callback;
// UI thread only.
#pragma once

#include <functional>
#include <memory>

#include "cocos2d.h"
#include "ui/dates/SGTime.h"

class EditDateCell;

class EditDateView : public cocos2d::ui::Layout {
 public:
  static EditDateView* create(bool hoursFrom1);
  virtual bool initWithHourFrom1(bool hoursFrom1);

  void setDoneCallback(const std::function<void(cocos2d::Ref*)>& callback) { doneCallback = callback; }
  void setTime(const SGTime& value);
  void reloadWheels() { loadWheels(); }
  SGTime* getTime();
  void onHourChanged(cocos2d::Ref* hourWheel);
  void onEnter() override;
  void onExit() override;

  EditDateCell* hourCell = nullptr;
  EditDateCell* minuteCell = nullptr;

 private:
  void layout();
  void loadWheels();
  void onPanelTouchEnded(cocos2d::Touch* touch);

  std::function<void(cocos2d::Ref*)> doneCallback;
  bool closeOnOutsideTap = true;
  bool hoursFrom1 = false;
  std::unique_ptr<SGTime> time;
};
