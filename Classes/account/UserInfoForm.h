// The form of one user's record that the own-account editor and the contact
// editor share: the name, phone, mobile, e-mail and user-name fields with
// the password and devices rows, the values of the last reply 26, the rules
// a save must pass and the body of request 27. The two kinds differ in
// which of e-mail and user name is required, in where the grey band sits
// and in the member the reply names the e-mail. UI thread only.
#pragma once

#include <functional>
#include <string>

#include <json/value.h>

#include "cocos2d.h"

class UIEditCellButton;
class UIEditInfoCellLayout;

class UserInfoForm {
 public:
  enum class Kind { kOwnAccount, kContact };
  using Action = std::function<void()>;

  explicit UserInfoForm(Kind kind) : kind_(kind) {}

  // Adds the rows to the list; the password and devices rows run those
  // actions when tapped.
  void build(cocos2d::ui::ListView* list, float width, const Action& changePassword, const Action& devices);
  // The list was emptied: the rows are gone, the values stay.
  void forgetRows();
  // Keeps the values of reply 26's "userInfo" and shows them.
  void take(const Json::Value& info);
  // Shows the kept values in the fields.
  void fill();
  // The text id of the first rule the fields break, 0 when none.
  int problem() const;
  // The body of request 27 for that user.
  Json::Value saveBody(int userId) const;

  UIEditInfoCellLayout* firstNameField = nullptr;
  UIEditInfoCellLayout* lastNameField = nullptr;
  UIEditInfoCellLayout* phoneField = nullptr;
  UIEditInfoCellLayout* mobileField = nullptr;
  UIEditInfoCellLayout* emailField = nullptr;
  UIEditInfoCellLayout* userNameField = nullptr;
  UIEditCellButton* passwordRow = nullptr;
  UIEditCellButton* devicesRow = nullptr;

 private:
  Kind kind_;
  std::string firstName_, lastName_, phone_, mobile_, email_, userName_;
};
