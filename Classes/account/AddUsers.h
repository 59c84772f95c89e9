// The "ADD CONTACT" form: owns its eight fields and the new user's security
// code, made once per form; sends request 20 and keeps the code as the new
// user's local code record. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class UIEditInfoCellLayout;

class AddUsers : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static AddUsers* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  // "Done": checks the form and sends request 20; true when it was queued.
  bool submit();

  const std::string& getAuthCode() const { return authCode; }

  cocos2d::ui::ListView* listView = nullptr;
  UIEditInfoCellLayout* firstNameField = nullptr;
  UIEditInfoCellLayout* lastNameField = nullptr;
  UIEditInfoCellLayout* phoneField = nullptr;
  UIEditInfoCellLayout* mobileField = nullptr;
  UIEditInfoCellLayout* emailField = nullptr;
  UIEditInfoCellLayout* userNameField = nullptr;
  UIEditInfoCellLayout* passwordField = nullptr;
  UIEditInfoCellLayout* authCodeField = nullptr;

 private:
  UIEditInfoCellLayout* addField(int hintText, const char* icon, const std::string& value, bool line);

  cocos2d::Size viewSize;
  std::string authCode;
};
