// The frame most full-window pages share: a title bar on top with a back
// (or done) button, and a vertical list filling the rest of the window.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class TopBar;

class PageFrame {
 public:
  // The window's background picture, centred on a page of the given size.
  static void addBackground(cocos2d::ui::Layout* page, const cocos2d::Size& size, int z = 0);
  // A title bar across the top of a page of the given size.
  static TopBar* addTitleBar(cocos2d::ui::Layout* page, const cocos2d::Size& size, const std::string& title);
  // The bar's left button, named "back", calling onBack when clicked.
  static cocos2d::ui::Button* addBackButton(TopBar* bar, std::function<void()> onBack);
  // The bar's right button, a text button named "done".
  static cocos2d::ui::Button* addDoneButton(TopBar* bar, const std::string& text, std::function<void()> onDone);
  // A vertical list named "List" under the title bar.
  static cocos2d::ui::ListView* addList(cocos2d::ui::Layout* page, const cocos2d::Size& size);
};
