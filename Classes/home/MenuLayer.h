// The viewer's side menu: a "Menu" header and one row per place the viewer
// can go. A row's action follows its key, never its shown title, so every
// language routes alike. Built anew each time it opens; UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"

class MenuLayer : public cocos2d::ui::Layout {
 public:
  struct Row {
    const char* icon;
    int titleId;  // a UI text; -1: extraTitle instead
    std::string key;
    int extraTitle = -1;  // an ExtraTexts id, for a row the service's texts do not name
  };

  static MenuLayer* create(const cocos2d::Size& size);
  bool init() override;
  void onEnter() override;

  void buildMenu(const cocos2d::Size& size);
  cocos2d::ui::Widget* createRow(const std::function<void(cocos2d::Ref*)>& onTap, const cocos2d::Size& size,
                                 const std::string& icon, const std::string& title, const std::string& key);
  void onItem(cocos2d::Ref* sender);

  // The rows in order; the eighth is "Accounts" for an admin, else "Contact";
  // "Switch Mode" (this PC's role) follows "Settings".
  static std::vector<Row> rows(bool admin);
  // Opens the screen of a row's key as the viewer's main content (nothing
  // for a key without one), then slides the content back over the menu.
  static void openByKey(const std::string& key);

  const cocos2d::Size& getMenuSize() const { return menuSize; }

 private:
  static bool isAdmin();

  cocos2d::Size menuSize;
};
