// The "EDIT ACCOUNT" screen of the signed-in admin: owns the form of his own
// user record (values of the last reply 26), the password page that guards
// the security code, and the code this device keeps for him. UI thread only.
#pragma once

#include <string>

#include <json/value.h>

#include "account/UserInfoForm.h"
#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class UIEditCellButton;
class UIEditInfoCellLayout;

class UpdateAccountInfo : public BaseLayout, public abm::EventCustomDelegate {
 public:
  enum Page { kNoPage = 0, kFormPage = 1, kPasswordPage = 2 };

  static UpdateAccountInfo* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildForm();
  void showPasswordPage();
  void verifyPassword();
  void showSecurityCode();
  void resetSecurityCode();
  bool validateAndSave();
  void saveInfo();
  void openPasswordChange();
  void openAssociatedDevices();

  int getPage() const { return page; }
  const std::string& getSecurityCodeText() const { return securityCodeText; }

  cocos2d::ui::ListView* rowList = nullptr;
  UserInfoForm form{UserInfoForm::Kind::kOwnAccount};
  UIEditCellButton* securityCodeRow = nullptr;
  UIEditInfoCellLayout* passwordField = nullptr;

 private:
  void checkLocalCode();
  void onUserInfo(const Json::Value& reply);
  void onSaved(const Json::Value& reply);
  void onVerified(const Json::Value& reply);
  void onCodeReset(const Json::Value& reply);
  void clearRows();

  cocos2d::Size viewSize;
  int page = kNoPage;
  std::string securityCodeText;
  // The code and auth key of the reset awaiting its reply 124.
  std::string pendingCode;
  std::string pendingAuthKey;
};
