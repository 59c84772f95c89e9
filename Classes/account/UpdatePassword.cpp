/*
 * Builds the password form and carries a change through one or two requests. When the signed-in
 * user already has a password, submit first sends the old one for checking, and only a positive
 * reply leads on to sendChange; otherwise sendChange runs at once with an empty old password.
 * Whether oldPasswordField exists is what selects the path, so buildForm must run before submit.
 * Replies come in through onEvent while the screen is entered, and a successful change returns to
 * the target user's editor.
 */
#include "account/UpdatePassword.h"

#include "account/AccountFormRows.h"
#include "account/AccountNavigation.h"
#include "account/AccountRequest.h"
#include "account/AccountTextIds.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/AccountData.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {
constexpr int kTextPasswordTitle = 567;
constexpr int kTextOldPassword = 568;
constexpr int kTextNewPassword = 569;
constexpr int kTextConfirm = 570;
constexpr int kTextNewPasswordMismatch = 583;
constexpr int kTextSameAsOld = 584;
constexpr int kTextOldInvalid = 582;
}  // namespace

UpdatePassword* UpdatePassword::create(const Size& size, int target) {
  auto* screen = new (std::nothrow) UpdatePassword();
  if (!screen || !screen->initWithSize(size, target)) {
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

bool UpdatePassword::initWithSize(const Size& size, int target) {
  if (!BaseLayout::init()) return false;
  viewSize = size;
  setContentSize(size);
  // Resolves -1 once, before buildForm: from here on targetUserId is compared with the signed-in
  // user's id and handed to navigation as a real id.
  targetUserId = target == -1 ? AccountData::getInstance()->getUserId() : target;
  AccountFormRows::addTopBar(this, kTextPasswordTitle, [this] { onBack(this); }, nullptr);
  rowList = AccountFormRows::addRowList(this, size);
  buildForm();
  return true;
}

void UpdatePassword::onEnter() {
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  BaseLayout::onEnter();
}

void UpdatePassword::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

UIEditInfoCellLayout* UpdatePassword::addPasswordField(int hintText) {
  UIEditInfoCellLayout* field = AccountFormRows::addField(rowList, hintText, "account-password-icon.png", false);
  if (field) field->setInputFlag(0);
  AccountFormRows::addLine(rowList);
  return field;
}

void UpdatePassword::buildForm() {
  AccountData* data = AccountData::getInstance();
  // Both parts matter: a first password has no old one to ask for, and an admin changing another
  // user's password isn't asked for that user's old one.
  bool withOld = data->getUserInfo().has_password && data->getUserId() == targetUserId;
  if (withOld) oldPasswordField = addPasswordField(kTextOldPassword);
  newPasswordField = addPasswordField(kTextNewPassword);
  confirmField = addPasswordField(kTextConfirm);
  // Pushes the button down by a share of the screen: a height of 1000 gives a gap of 380.
  AccountFormRows::addSpacer(rowList, 0.38f * getContentSize().height);
  // The list positions its direct items itself, so the button sits in a holder where its own
  // centred position holds. At y 50 in a height of 100, the 80 high button keeps 10 free above and
  // below.
  auto* holder = ui::Layout::create();
  holder->setContentSize(Size(viewSize.width, 100));
  auto* button = ui::Button::create("buttonbg.png", "buttonbg.png");
  button->setName("submit");
  button->setScale9Enabled(true);
  button->setContentSize(Size(200, 80));
  button->setTitleText(getLangString(kTextSubmit));
  button->setTitleFontName(uiFontName);
  button->setTitleFontSize(32);
  button->setPosition(Vec2(viewSize.width / 2, 50));
  button->addClickEventListener([this](Ref*) { submit(); });
  holder->addChild(button);
  submitButton = button;
  rowList->pushBackCustomItem(holder);
  rowList->refreshView();
}

int UpdatePassword::checkRules(const std::string& oldPassword, const std::string& newPassword,
                               const std::string& confirm) {
  // The order decides which message wins: a new password that breaks the rule is reported before a
  // mismatch, and a mismatch before equality with the old one. With an empty old password the last
  // test can't fail for a non-empty new one.
  if (GlobalMethod::isInvalidPassword(newPassword)) return kTextPasswordRule;
  if (newPassword != confirm) return kTextNewPasswordMismatch;
  if (newPassword == oldPassword) return kTextSameAsOld;
  return 0;
}

void UpdatePassword::submit() {
  // Nothing is checked locally on this path yet; the rules run in sendChange once the old password
  // is confirmed.
  if (oldPasswordField) {
    Json::Value body;
    body["password"] = oldPasswordField->getText();
    AccountRequest::queue(FRAME_CMD_USER_VERIFY_PASSWORD, body);
    return;
  }
  sendChange("");
}

bool UpdatePassword::sendChange(const std::string& oldPassword) {
  // Read when the change is sent, so after a verification the fields count as they stand at that
  // moment, not as they were at the tap.
  std::string newPassword = newPasswordField->getText();
  if (int broken = checkRules(oldPassword, newPassword, confirmField->getText())) {
    AccountRequest::showText(broken);
    return false;
  }
  Json::Value body;
  // An admin's change for someone else names the user and sends no old password; any other change
  // sends the old password and no user id.
  if (AccountNavigation::isAdmin() && targetUserId != AccountData::getInstance()->getUserId()) {
    body["userId"] = targetUserId;
  } else {
    body["oldPassword"] = oldPassword;
  }
  body["newPassword"] = newPassword;
  return AccountRequest::queue(FRAME_CMD_USER_SET_PASSWORD, body);
}

void UpdatePassword::onBack(Ref*) { AccountNavigation::returnToEditorOf(targetUserId); }

void UpdatePassword::onEvent(EventCustonServerFrame* frame) {
  if (!AccountRequest::isServerReply(frame)) return;
  if (frame->getCmd() == FRAME_CMD_USER_VERIFY_PASSWORD) onVerified(AccountRequest::body(frame));
  if (frame->getCmd() == FRAME_CMD_USER_SET_PASSWORD) onChanged(AccountRequest::body(frame));
}

void UpdatePassword::onVerified(const Json::Value& reply) {
  // Comes before sendChange: hiding later would also take down an overlay raised for the second
  // request.
  LoadingLayer::hide();
  // A successful reply alone isn't enough, as the server can answer properly that the password is
  // wrong.
  if (!AccountRequest::isSuccess(reply) || !jsonfields::getBool(reply, "isVerified")) {
    AccountRequest::showText(kTextOldInvalid);
    return;
  }
  if (!oldPasswordField) return;
  sendChange(oldPasswordField->getText());
}

void UpdatePassword::onChanged(const Json::Value& reply) {
  LoadingLayer::hide();
  if (!AccountRequest::isSuccess(reply)) {
    AccountRequest::showServerMessage(reply);
    return;
  }
  AccountData* data = AccountData::getInstance();
  // Only the signed-in user's own record is kept here. Setting the flag makes the next buildForm
  // ask for the old password.
  if (!AccountNavigation::isAdmin() || targetUserId == data->getUserId()) {
    UserInfo info = data->getUserInfo();
    info.has_password = true;
    data->setUserInfo(info);
  }
  AccountNavigation::returnToEditorOf(targetUserId);
}
