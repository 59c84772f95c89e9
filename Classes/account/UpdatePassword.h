// The "UPDATE/SET PASSWORD" screen for one target user: owns the old (only
// for the signed-in user's own change), new and confirm fields; checks the
// old password with 125 before request 25. UI thread only.
#pragma once

#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class UIEditInfoCellLayout;

class UpdatePassword : public BaseLayout, public abm::EventCustomDelegate {
 public:
  // targetUserId -1 stands for the signed-in user.
  static UpdatePassword* create(const cocos2d::Size& size, int targetUserId);
  bool initWithSize(const cocos2d::Size& size, int targetUserId);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildForm();
  void submit();

  // The text id of the first broken rule (581, 583, 584), 0 when none.
  static int checkRules(const std::string& oldPassword, const std::string& newPassword, const std::string& confirm);

  int getTargetUserId() const { return targetUserId; }

  UIEditInfoCellLayout* oldPasswordField = nullptr;
  UIEditInfoCellLayout* newPasswordField = nullptr;
  UIEditInfoCellLayout* confirmField = nullptr;
  cocos2d::ui::ListView* rowList = nullptr;
  cocos2d::ui::Button* submitButton = nullptr;

 private:
  UIEditInfoCellLayout* addPasswordField(int hintText);
  bool sendChange(const std::string& oldPassword);
  void onVerified(const Json::Value& reply);
  void onChanged(const Json::Value& reply);

  cocos2d::Size viewSize;
  int targetUserId = 0;
};
