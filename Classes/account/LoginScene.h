// The sign-in screen: e-mail and password boxes, the server lookup and the
// login request, and the ways on to registration, the forgotten password,
// social sign-in and the choice of this PC's role; also the input widgets
// other screens borrow from it.
// UI thread only (replies arrive through the event bus's delivery).
#pragma once

#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/CocosGUI.h"

class LoginScene : public cocos2d::ui::Layout,
                   public cocos2d::ui::EditBoxDelegate,
                   public abm::EventCustomDelegate {
 public:
  static cocos2d::Scene* createScene();
  CREATE_FUNC(LoginScene);
  bool init() override;
  void onEnter() override;
  void onExit() override;

  // The login screen's input box: its image's size, white text, masked
  // when it takes a password.
  static cocos2d::ui::EditBox* createEditBox(const std::string& placeholder, bool password);

  void onLogin(cocos2d::Ref* sender);
  // Queues request 17 under a fresh session key.
  void sendLogin(const std::string& email, const std::string& password);
  void onEvent(EventCustonServerFrame* frame) override;
  void openRegistration(cocos2d::Ref* sender);
  void openForgotPassword(cocos2d::Ref* sender);
  // The role choice of the login flow: it picks the mode this login asks
  // for and comes back here.
  void openRoleChoice(cocos2d::Ref* sender);
  void openSocialSignIn(const std::string& path);

  void editBoxReturn(cocos2d::ui::EditBox* editBox) override {}

  cocos2d::ui::EditBox* getEmailBox() const { return emailBox; }
  cocos2d::ui::EditBox* getPasswordBox() const { return passwordBox; }

 protected:
  LoginScene() = default;

 private:
  void buildView(const cocos2d::Size& size);
  void buildSocialRow(float top);
  void onLookupReply(const Json::Value& reply);
  void onLoginReply(const std::string& text, const Json::Value& reply);

  cocos2d::ui::EditBox* emailBox = nullptr;
  cocos2d::ui::EditBox* passwordBox = nullptr;
};

