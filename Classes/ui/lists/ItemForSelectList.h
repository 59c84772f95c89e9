// One row of the selection list box: a button with a check box and the
// option's text, showing ticked, not ticked or blocked. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class ItemForSelectList : public cocos2d::ui::Button {
 public:
  using ClickCallback = std::function<void(ItemForSelectList*)>;

  static ItemForSelectList* create();
  static ItemForSelectList* createWithOption(const std::string& text, int position, bool ticked, bool blocked,
                                             float width, const ClickCallback& clickCallback);
  bool init() override;

  bool isTicked() const { return ticked; }
  bool isBlocked() const { return blocked; }
  // Shows the state the box's model gives the row.
  void showState(bool ticked, bool blocked);
  void onClicked(cocos2d::Ref* sender);

  cocos2d::ui::ImageView* boxImage = nullptr;

  static constexpr float kRowHeight = 100;
  static constexpr const char* kTickedImage = "Tools/Tools-selected-mutil.png";
  static constexpr const char* kEmptyImage = "Tools/Tools-unselected-mutil.png";
  static constexpr const char* kBlockedImage = "Tools/Tools-selected-mutil-mutex.png";

 private:
  void setup(const std::string& text, int position, float width);

  bool ticked = false;
  bool blocked = false;
  ClickCallback clickCallback;
};
