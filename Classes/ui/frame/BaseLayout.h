// A full screen of the client: its view name, its title bar and the slots
// that navigation, the viewer container and the back key call. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"
#include "ui/dialogs/PopupHold.h"

class TopBar;

class BaseLayout : public cocos2d::ui::Layout {
 public:
  BaseLayout();
  ~BaseLayout() override;

  bool init() override;
  void onExit() override;

  virtual void refresh() {}
  virtual void onBack(cocos2d::Ref* sender) {}
  // Closes the topmost pop-up, or leaves the screen through onBack; does
  // nothing while the loading overlay is shown.
  virtual void onBackKey();
  // The pop-up steps of the back key: true when the key is spent (the
  // loading overlay shows, or the topmost pop-up was closed without taking
  // anything), false when the screen itself should go back.
  static bool closeTopPopUp();
  virtual void onMenuKey() {}
  virtual std::string getViewName() const { return viewName; }
  virtual void setViewName(const std::string& name) { viewName = name; }
  // Escape (the back key) and the menu key; other keys are ignored.
  virtual void onKeyReleased(cocos2d::EventKeyboard::KeyCode key, cocos2d::Event* event);
  virtual void onKeyScriptEvent(cocos2d::EventKeyboard::KeyCode key, cocos2d::Event* event);

  TopBar* topBar = nullptr;  // a child of the screen, kept for convenience

 protected:
  // A box on the running scene whose callbacks hold this screen raw: it
  // closes as the screen leaves (a late reply, a key, a new session), so no
  // tap on it reaches the screen freed. A new box takes the old one's place.
  cocos2d::Node* holdBox(cocos2d::Node* box);

  std::string viewName;

 private:
  // Of all screens in the running scene only the frontmost one shown on the
  // screen takes a key; the others would act on a key meant for it.
  bool isKeyTarget() const;

  PopupHold box_;
};
