// Settings row holding one free text edited in the text input page: title,
// the value (shortened, or masked for passwords) and an arrow. Owns the
// value and callback; UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"
#include "ui/dialogs/PopupHold.h"

class ItemPopEditBox : public cocos2d::ui::Layout {
 public:
  using ChangedCallback = std::function<void(std::string)>;

  static ItemPopEditBox* create();
  static ItemPopEditBox* createWithText(const std::string& title, const std::string& value, const std::string& hint);
  bool init() override;

  void setChangedCallback(const ChangedCallback& callback) { changedCallback = callback; }
  void setPassword(bool flag);
  void setShowPasswordOption(bool flag) { showPasswordOption = flag; }
  // Whether the text page opens with the password readable.
  void setPasswordShown(bool flag) { passwordShown = flag; }
  void setValue(const std::string& text);
  std::string getText() const { return value; }
  std::string getTextCopy() const { return value; }
  void setTouchEnabled(bool flag) override;

  void showEditor(cocos2d::Ref* sender);
  void onExit() override;

  cocos2d::ui::Button* arrowButton = nullptr;
  cocos2d::ui::Text* titleText = nullptr;
  cocos2d::ui::Text* valueText = nullptr;

 private:
  void setup(const std::string& title, const std::string& value, const std::string& hint);
  void redrawValue();

  ChangedCallback changedCallback;
  bool masked = false;
  bool showPasswordOption = false;
  bool passwordShown = false;
  std::string value;
  std::string title;
  std::string hint;
  // The text page calls back into this row: it closes when the row leaves.
  PopupHold openPage;
};
