// The registration screen: e-mail and password, the address typed again,
// then sign-up 15, lookup 5, login 17 and the login completion. UI thread
// only.
#pragma once

#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "account/SignUpFlow.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class RegisterScene : public BaseLayout, public cocos2d::ui::EditBoxDelegate, public abm::EventCustomDelegate {
 public:
  enum Page { kForm = 0, kEmailCheck = 1 };

  static cocos2d::Scene* createScene();
  CREATE_FUNC(RegisterScene);
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void editBoxReturn(cocos2d::ui::EditBox*) override {}

  // A panel of the size holding the text (white, wrapped, left-aligned).
  static cocos2d::ui::Layout* createPromptLabel(const std::string& text, const cocos2d::Size& size);
  // The text id that refuses the form's input, 0 when it is accepted:
  // 138 something empty, 139 no e-mail address, 140 a weak password.
  static int checkForm(const std::string& email, const std::string& password);

  void showStep(int page);
  void onNext();
  void onConfirmEmail();
  void sendRegister();
  void sendLookup();
  void sendLogin();
  // Leaves the half-made session for the login screen.
  static void logout();

  int getShownPage() const { return shownPage_; }
  const std::string& getStoredEmail() const { return signUp_.email(); }
  bool hasStoredPassword() const { return signUp_.hasPassword(); }

 protected:
  RegisterScene() = default;

 private:
  void buildFrame();
  void buildForm();
  void buildEmailCheck();
  cocos2d::ui::Button* addActionButton(int textId, const std::string& name);
  SignUpFlow::Screen signUpScreen();

  SignUpFlow signUp_{signUpScreen()};
  cocos2d::ui::EditBox* emailBox_ = nullptr;
  cocos2d::ui::EditBox* emailCheckBox_ = nullptr;
  cocos2d::ui::EditBox* passwordBox_ = nullptr;
  int shownPage_ = 1;
};
