// The viewer's security panel: a title bar with the state and one or two
// large buttons that arm (stay or away) or disarm. It sends nothing of its
// own but mode changes; its page follows the state the model holds, redrawn
// when the model asks. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"
#include "ui/frame/BaseLayout.h"

class SecurityItem;

class SecurityLayer : public BaseLayout {
 public:
  static constexpr const char* kViewName = "SecurityLayer";
  static constexpr const char* kModuleName = "Security";

  // The side menu lives with the home screens; the shell hands it over.
  using MenuFactory = std::function<cocos2d::ui::Layout*(const cocos2d::Size&)>;
  static void setMenuFactory(MenuFactory factory);

  static SecurityLayer* create(const cocos2d::Size& size);
  // Builds the panel at the window size and shows it as the viewer's main
  // content; false when there is no container to show it in.
  static bool open();

  void refresh() override;
  // The back key, once pop-ups are closed: the side menu closes first, then
  // the home screen returns.
  void onBack(cocos2d::Ref* sender) override;

  // What a tap on an item named so does ("" : nothing): the mode, and the
  // text id of the question asked first (0: none).
  struct ClickAction {
    std::string mode;
    int confirmTextId = 0;
  };
  static ClickAction actionFor(const std::string& nodeName);

  SecurityItem* firstItem() const { return first_; }
  SecurityItem* secondItem() const { return second_; }

 protected:
  SecurityLayer() = default;
  bool initWithSize(const cocos2d::Size& size);

 private:
  void onItemClicked(cocos2d::Ref* sender);
  void toggleMenu();
  void openSettings();
  void setItemsActive(bool active);

  cocos2d::Size size_;
  SecurityItem* first_ = nullptr;
  SecurityItem* second_ = nullptr;
};
