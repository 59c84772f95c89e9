// The "USER LIST" screen: owns the account's users of the last reply 27 and
// their rows; opens the account editors and the add-user form. UI thread
// only (replies come through the event bus on the UI thread).
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

struct UserListEntry {
  int id = 0;
  std::string firstName;
  std::string lastName;
  std::string role;
  std::string contactEmail;
  std::string userName;
  bool activated = false;
};

class UserInfoList : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static UserInfoList* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  const std::vector<UserListEntry>& getUsers() const { return users; }
  // First and last name; the user name when both are empty; the contact
  // e-mail when that is empty too.
  static std::string titleOf(const UserListEntry& user);

  cocos2d::ui::ListView* listView = nullptr;

 private:
  void onUserList(const Json::Value& reply);
  void rebuildRows();
  void requestList(bool withOverlay);

  cocos2d::Size viewSize;
  std::vector<UserListEntry> users;
};
