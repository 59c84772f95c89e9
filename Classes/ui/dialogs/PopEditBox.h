// The full-screen page for typing one value: title bar with back button, an
// edit box, for passwords a "Show Password" item, and a hint. Owns its value
// callback; the node tree owns the page. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class SelectItem;

class PopEditBox : public cocos2d::ui::Layout, public cocos2d::ui::EditBoxDelegate {
 public:
  using ValueCallback = std::function<void(std::string)>;

  // Puts the page on the running scene and returns it (null without one), so
  // that its opener can close it when it leaves.
  static PopEditBox* show(const ValueCallback& valueCallback, const std::string& value, const std::string& title,
                          const std::string& hint, bool isPassword, bool showPasswordOption, bool masked);
  // Removes the topmost text page of the scene as its back button does (no
  // value taken); false when none is open.
  static bool closeOpen(cocos2d::Node* scene);
  static PopEditBox* createWithValue(const ValueCallback& valueCallback, const std::string& value,
                                     const std::string& title, const std::string& hint, bool isPassword,
                                     bool showPasswordOption);
  static PopEditBox* create();
  bool init() override;

  // The edit box is styled like the sign-in screen's; the application shell
  // gives its maker (placeholder, password). Without one a plain box is made.
  using EditBoxFactory = std::function<cocos2d::ui::EditBox*(const std::string& placeholder, bool password)>;
  static void setEditBoxFactory(EditBoxFactory factory);
  void onEnterTransitionDidFinish() override;

  void setPasswordMode(bool masked);
  void onEditReturn(cocos2d::ui::EditBox* box);
  void editBoxReturn(cocos2d::ui::EditBox* box) override { onEditReturn(box); }

  // One U+25CF per byte of the value: the placeholder of a hidden password.
  static std::string maskFor(const std::string& value);

  cocos2d::ui::EditBox* editBox = nullptr;
  SelectItem* showPasswordItem = nullptr;

  static constexpr float kRemoveDelay = 0.3f;    // the row shows the value before the page goes
  static constexpr float kKeyboardDelay = 0.01f;  // after the page is on screen

 private:
  static EditBoxFactory& editBoxFactory();
  static cocos2d::ui::EditBox* makeEditBox(bool password);
  void build(const ValueCallback& valueCallback, const std::string& value, const std::string& title,
             const std::string& hint, bool isPassword, bool showPasswordOption);
  void placeEditBox();
  void openKeyboardSoon();

  ValueCallback valueCallback;
};
