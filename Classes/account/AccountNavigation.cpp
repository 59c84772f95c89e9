/*
 * Creates each account screen at the full screen size and hands it to GlobalMethod as the main
 * content. The show functions share one helper; openUser and returnToEditorOf pick among them by
 * comparing a user id with the signed-in one, the latter also by role.
 */
#include "account/AccountNavigation.h"

#include "account/AddUsers.h"
#include "account/UpdateAccountInfo.h"
#include "account/UpdateContactInfo.h"
#include "account/UpdateDeviceAuthView.h"
#include "account/UpdatePassword.h"
#include "account/UserInfoList.h"
#include "core/session/AccountData.h"
#include "ui/base/LayoutValues.h"
#include "ui/frame/GlobalMethod.h"

namespace {
// A screen whose create failed arrives as null; the current content then stays in place.
void show(cocos2d::ui::Layout* screen, const char* view, const char* module) {
  if (!screen) return;
  GlobalMethod::getInstance()->setMainContent(screen, view, module, true);
}
}  // namespace

cocos2d::Size AccountNavigation::screenSize() { return cocos2d::Size(screenWidth, screenHeight); }

bool AccountNavigation::isAdmin() { return AccountData::getInstance()->getUserInfo().role == "admin"; }

void AccountNavigation::showUserList() { show(UserInfoList::create(screenSize()), "UserInfoList", "Contacts"); }

void AccountNavigation::showAddUser() { show(AddUsers::create(screenSize()), "AddUsers", "AddUsers"); }

void AccountNavigation::showOwnAccount() {
  show(UpdateAccountInfo::create(screenSize()), "UpdateAccountInfo", "Contact");
}

void AccountNavigation::showContact(int userId) {
  show(UpdateContactInfo::create(screenSize(), userId), "UpdateContactInfo", "Contact");
}

void AccountNavigation::showPasswordChange(int targetUserId) {
  show(UpdatePassword::create(screenSize(), targetUserId), "UpdatePassword", "UpdatePassword");
}

void AccountNavigation::showAssociatedDevices(int userId) {
  show(UpdateDeviceAuthView::create(screenSize(), userId), "UpdateDeviceAuthView", "EditDeviceAuth");
}

void AccountNavigation::openUser(int userId) {
  if (userId == AccountData::getInstance()->getUserId()) {
    showOwnAccount();
  } else {
    showContact(userId);
  }
}

// The target counts only for an admin. With own id 7 and target 9, a non-admin gets showContact(7)
// and an admin showContact(9); an admin with target 7 gets his own account editor.
void AccountNavigation::returnToEditorOf(int targetUserId) {
  int self = AccountData::getInstance()->getUserId();
  if (!isAdmin()) {
    showContact(self);
  } else if (targetUserId == self) {
    showOwnAccount();
  } else {
    showContact(targetUserId);
  }
}
