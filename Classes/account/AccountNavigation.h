// Where the account screens lead each other: the user list, the two account
// editors, the password change and the associated devices, each shown as
// the viewer container's main content at the screen size. Stateless; UI
// thread only.
#pragma once

#include "cocos2d.h"

class AccountNavigation {
 public:
  static cocos2d::Size screenSize();
  static bool isAdmin();

  static void showUserList();
  static void showAddUser();
  static void showOwnAccount();
  static void showContact(int userId);
  static void showPasswordChange(int targetUserId);
  static void showAssociatedDevices(int userId);
  // The row of the user list: the own account for the signed-in user, the
  // contact editor for anyone else.
  static void openUser(int userId);
  // Back from a screen about one user (password change, associated
  // devices): a non-admin to his own contact editor, an admin to his own
  // account editor or to the other user's contact editor.
  static void returnToEditorOf(int targetUserId);
};
