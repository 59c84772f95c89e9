// The "EDIT CONTACT" screen of one user: owns the form (values of the last
// reply 26) and, for an admin, the user's authorization code this device
// keeps, the "Active" switch and the delete button. UI thread only.
#pragma once

#include <string>

#include <json/value.h>

#include "account/UserInfoForm.h"
#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/dialogs/PopupHold.h"
#include "ui/frame/BaseLayout.h"

class ItemSwitchButtonStd;
class UIEditCellButton;
class UIEditInfoCellLayout;

class UpdateContactInfo : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static UpdateContactInfo* create(const cocos2d::Size& size, int userId);
  bool initWithSize(const cocos2d::Size& size, int userId);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildForm();
  bool validateAndSave();
  void saveInfo();
  // Another user's code is a secret: the admin types his own password
  // (request 125) before the dialog shows it.
  void askPasswordForCode();
  void showAuthCode();
  void resetAuthCode();
  void setActivated(cocos2d::Ref* row);
  void confirmRemove();
  void removeContact();
  void openPasswordChange();
  void openAssociatedDevices();

  int getUserId() const { return userId; }
  const std::string& getAuthCodeText() const { return authCodeText; }

  cocos2d::ui::ListView* rowList = nullptr;
  UserInfoForm form{UserInfoForm::Kind::kContact};
  UIEditCellButton* authCodeRow = nullptr;
  ItemSwitchButtonStd* activeRow = nullptr;
  cocos2d::ui::Button* deleteButton = nullptr;

 private:
  void onUserInfo(const Json::Value& reply);
  void checkAuthCode(const std::string& authKey);
  void onSaved(const Json::Value& reply);
  void onActivated(const Json::Value& reply);
  void onRemoved(const Json::Value& reply);
  void onAdded(const Json::Value& reply);
  void onVerified(const Json::Value& reply);
  void onCodeReset(const Json::Value& reply);

  cocos2d::Size viewSize;
  int userId = 0;
  std::string authCodeText;
  std::string pendingCode;
  bool awaitingVerification = false;
  // The password page calls back into this screen: it closes as we leave.
  PopupHold passwordPage;
};
