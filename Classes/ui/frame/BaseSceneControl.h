// The viewer's one container: six sliding panels (title, content, full,
// right, menu, left support) and the swipe and tap rules that close the side
// panels. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"
#include "ui/frame/PartFunc.h"

class BaseSceneControl : public cocos2d::ui::Layout {
 public:
  enum PartIndex { kTitle = 0, kContent, kFull, kRight, kMenu, kLeftSupport, kPartCount };

  static BaseSceneControl* create();
  // How every container reaches the security model when it enters (true)
  // and leaves (false) the screen; the application shell sets it to the
  // security room's model, a test to its own.
  static void setSecuritySwitch(std::function<void(bool on)> securitySwitch);

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float delta) override {}

  virtual std::string getModuleName() const { return moduleName; }
  virtual void setModuleName(const std::string& name) { moduleName = name; }

  void setMainContent(cocos2d::ui::Layout* layout, const std::string& viewName, const std::string& moduleName,
                      bool animate);
  void showMenuPart(cocos2d::ui::Layout* layout, const std::string& viewName, const std::string& moduleName);
  void hideMenuPart(bool immediately);
  void hideRightPart();
  void slideContentRight();
  void resetContentPart(bool immediately);
  void refreshView(const std::string& viewName);
  void replacePartContent(PartFunc* part, cocos2d::ui::Layout* layout, const std::string& viewName);
  void refreshPart(PartFunc* part);

  bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;

  PartFunc* getPart(PartIndex index) const { return parts[index]; }

  PartFunc* parts[kPartCount] = {};
  bool menuShown = false;
  cocos2d::Vec2 touchStart;
  bool swipeValid = false;

 private:
  void slide(PartFunc* part, const cocos2d::Vec2& to, bool immediately);
  void finishMenuSlideIn(const std::string& viewName);
  void emptyPartLater(PartFunc* part, const std::string& key);
  bool isMenuOpen() const;
  bool isRightOpen() const;

  std::string moduleName;
};
