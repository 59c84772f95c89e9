// The account's events, one local day at a time, as the side menu's
// "Events" row opens them: every event of the account, back to the home
// screen. UI thread only.
#pragma once

#include "ui/events/EventDayList.h"

class EventListScene : public EventDayList {
 public:
  // Autoreleased; null when its initialisation fails.
  static EventListScene* create(const cocos2d::Size& size);
  virtual bool initWithSize(const cocos2d::Size& size);

  void onBack(cocos2d::Ref* sender) override;

 protected:
  EventListScene() = default;

  Json::Value pageBody(const std::string& date, int32_t afterId) const override;
  void openRecording(const CameraInfo& camera, int64_t startMs) override;
};
