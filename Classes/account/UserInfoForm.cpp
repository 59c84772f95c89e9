/*
 * Lays out the rows of a user's record, keeps the values of the last reply and turns the fields
 * back into a request body. The kept values and the field texts are separate: take and fill copy
 * values into the fields, while problem and saveBody read only the fields, so what the user types
 * never reaches the kept values. The field pointers are set by build and cleared by forgetRows;
 * the values survive both, so a rebuilt form needs fill to show them again.
 */
#include "account/UserInfoForm.h"

#include "account/AccountFormRows.h"
#include "account/AccountTextIds.h"
#include "core/base/JsonFields.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/CommonTextIds.h"

namespace {

constexpr int kTextUserName = 6;
constexpr int kTextFirstName = 557;
constexpr int kTextLastName = 558;
constexpr int kTextPhone = 559;
constexpr int kTextMobile = 560;
constexpr int kTextContactEmail = 561;
constexpr int kTextDevices = 572;

}  // namespace

void UserInfoForm::build(cocos2d::ui::ListView* list, float width, const Action& changePassword,
                         const Action& devices) {
  bool own = kind_ == Kind::kOwnAccount;
  firstNameField = AccountFormRows::addField(list, kTextFirstName, "account-name-icon.png", false);
  AccountFormRows::addLine(list);
  lastNameField = AccountFormRows::addField(list, kTextLastName, "account-name-icon.png", false);
  AccountFormRows::addLine(list);
  // The two kinds swap the phone and mobile icons.
  phoneField =
      AccountFormRows::addField(list, kTextPhone, own ? "account-mobile-icon.png" : "account-phone-icon.png", false);
  AccountFormRows::addLine(list);
  mobileField =
      AccountFormRows::addField(list, kTextMobile, own ? "account-phone-icon.png" : "account-mobile-icon.png", false);
  // The account's owner is reached by e-mail, a contact signs in by name:
  // the required field opens the lower group.
  if (own) {
    AccountFormRows::addBand(list, width);
  } else {
    AccountFormRows::addLine(list);
  }
  // The last argument is true for the field problem() insists on: e-mail here for the own account,
  // user name below for a contact.
  emailField = AccountFormRows::addField(list, kTextContactEmail, "account-mail-icon.png", own);
  if (own) {
    AccountFormRows::addLine(list);
  } else {
    AccountFormRows::addBand(list, width);
  }
  userNameField = AccountFormRows::addField(list, kTextUserName, "account-name2-icon.png", !own);
  AccountFormRows::addLine(list);
  passwordRow = AccountFormRows::addButtonRow(list, kTextPassword, "account-password-icon.png", changePassword);
  devicesRow = AccountFormRows::addButtonRow(list, kTextDevices, "account-password-icon.png", devices);
}

void UserInfoForm::forgetRows() {
  // The list owned the rows, so these pointers would dangle after it is emptied; null makes fill
  // and problem skip them.
  firstNameField = lastNameField = phoneField = mobileField = emailField = userNameField = nullptr;
  passwordRow = devicesRow = nullptr;
}

void UserInfoForm::take(const Json::Value& info) {
  using jsonfields::getText;
  firstName_ = getText(info, "first_name");
  lastName_ = getText(info, "last_name");
  phone_ = getText(info, "phone");
  mobile_ = getText(info, "mobile");
  // Another user's record names the address he is reached at.
  email_ = getText(info, kind_ == Kind::kOwnAccount ? "email" : "contact_email");
  userName_ = getText(info, "username");
  fill();
}

void UserInfoForm::fill() {
  // Overwrites whatever was typed and not yet saved.
  if (firstNameField) firstNameField->setText(firstName_);
  if (lastNameField) lastNameField->setText(lastName_);
  if (phoneField) phoneField->setText(phone_);
  if (mobileField) mobileField->setText(mobile_);
  if (emailField) emailField->setText(email_);
  if (userNameField) userNameField->setText(userName_);
}

int UserInfoForm::problem() const {
  // Without rows there is nothing to check. -1 still blocks a save that tests for 0, but it is no
  // text id and must not be shown as one.
  if (!userNameField || !emailField) return -1;
  bool own = kind_ == Kind::kOwnAccount;
  std::string name = userNameField->getText();
  std::string mail = emailField->getText();
  // The required one must be valid; the other only when given.
  if ((!own || !name.empty()) && GlobalMethod::isInvalidUserName(name)) return kTextUserNameRule;
  // Reached only when the user name passed, so one problem is reported at a time. For a contact,
  // an empty e-mail is skipped and a filled one is checked.
  if ((own || !mail.empty()) && GlobalMethod::isInvalidEmail(mail)) return kTextEmailInvalid;
  return 0;
}

Json::Value UserInfoForm::saveBody(int userId) const {
  Json::Value body;
  body["userId"] = userId;
  // A missing field is sent as empty text, not left out, so callers should let problem() pass
  // first.
  body["firstName"] = firstNameField ? firstNameField->getText() : "";
  body["lastName"] = lastNameField ? lastNameField->getText() : "";
  body["mobile"] = mobileField ? mobileField->getText() : "";
  body["phone"] = phoneField ? phoneField->getText() : "";
  body["username"] = userNameField ? userNameField->getText() : "";
  // Sent as "email" for both kinds, although a contact's value is read from "contact_email".
  body["email"] = emailField ? emailField->getText() : "";
  return body;
}
