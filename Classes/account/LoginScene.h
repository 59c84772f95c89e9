// The login screen and the input widgets the text input pop-up borrows from
// it. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class LoginScene : public cocos2d::Layer {
 public:
  static cocos2d::Scene* createScene();
  CREATE_FUNC(LoginScene);
  bool init() override;

  // The login screen's input box: its image's size, white text, masked
  // when it takes a password.
  static cocos2d::ui::EditBox* createEditBox(const std::string& placeholder, bool password);

 protected:
  LoginScene() = default;
};

// A hint text of the given size: wraps at its width, vertically centred at
// its left edge.
cocos2d::ui::Layout* createTextLayout(const std::string& text, const cocos2d::Size& size);
