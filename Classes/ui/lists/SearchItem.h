// One row of the searchable pick list: the look of a pick-list row plus a
// click callback. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/dialogs/PopListItem.h"

class SearchItem : public PopListItem {
 public:
  static SearchItem* create(const cocos2d::Size& size, const std::string& text);
  bool initWithSize(const cocos2d::Size& size) override;

  void setClickCallback(const std::function<void(cocos2d::Ref*)>& callback) { clickCallback = callback; }

 private:
  std::function<void(cocos2d::Ref*)> clickCallback;
};
