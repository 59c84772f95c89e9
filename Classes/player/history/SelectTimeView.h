// The pop-up that picks the timelapse step (1 minute, 30 or 10 seconds of
// recording between the key frames played). Closes on a touch that begins
// and ends outside it. UI thread only; the video screen keeps it and adds it
// again for every use.
#pragma once

#include <functional>

#include "cocos2d.h"
#include "player/history/SelectTimeItem.h"

class SelectTimeView : public cocos2d::ui::Layout {
 public:
  // A touch this far outside the top or bottom edge still counts as inside.
  static constexpr float kEdgeSlack = 5.f;

  static SelectTimeView* create(const cocos2d::Size& size);
  bool init(const cocos2d::Size& size);
  void onEnter() override;

  // 60, 30 or 10; -1 before any click.
  int getSelectedStep() const { return selected_ ? selected_->getTag() : -1; }
  void setSelectionCallback(std::function<void(cocos2d::Ref*)> callback) { selection_ = std::move(callback); }
  // Puts the pop-up into parent, taking it out of a former parent first.
  void showIn(cocos2d::Node* parent, int zOrder);
  SelectTimeItem* item(int step) const;
  bool isOutside(const cocos2d::Vec2& local) const;

 private:
  void onItemClicked(cocos2d::Ref* sender);

  SelectTimeItem* items_[3] = {};
  SelectTimeItem* selected_ = nullptr;
  std::function<void(cocos2d::Ref*)> selection_;
  cocos2d::EventListenerTouchOneByOne* listener_ = nullptr;
};
