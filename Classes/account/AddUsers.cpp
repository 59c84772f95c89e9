/*
 * Shows a form for a new user, validates it, and sends the user's data together with the account's
 * media key wrapped under a fresh security code. initWithSize makes the code and the fields,
 * submit checks and queues the request, and onEvent handles the answer arriving on the event bus.
 * The same code is shown, used for the wrap and stored locally after success. The screen receives
 * frames only between onEnter and onExit.
 */
#include "account/AddUsers.h"

#include "account/AccountNavigation.h"
#include "account/AccountRequest.h"
#include "account/AccountTextIds.h"
#include "account/SecurityCodeOps.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/AccountData.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;

namespace {
constexpr int kTextAddUsersTitle = 564;
constexpr float kFieldRowHeight = 100;
constexpr float kBandHeight = 80;
}  // namespace

// Two-step creation: a screen whose setup fails is deleted here and null is returned. A good one
// is autoreleased, so the caller must attach it to a parent or retain it to keep it alive.
AddUsers* AddUsers::create(const Size& size) {
  auto* screen = new (std::nothrow) AddUsers();
  if (!screen || !screen->initWithSize(size)) {
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

UIEditInfoCellLayout* AddUsers::addField(int hintText, const char* icon, const std::string& value, bool line) {
  const float w = viewSize.width;
  UIEditInfoCellLayout* field =
      UIEditInfoCellLayout::createIconField(Size(w, kFieldRowHeight), icon, getLangString(hintText), value, false);
  if (!field) return nullptr;
  listView->pushBackCustomItem(field);
  // The last field before the grey band passes false, as the band already divides the groups. A
  // separator that cannot be created is left out without failing the form.
  if (line) {
    UITemplateLayout* separator = UITemplateLayout::createLine(Size(w, 1), whiteColor3, 100, marginX);
    if (separator) listView->pushBackCustomItem(separator);
  }
  return field;
}

bool AddUsers::initWithSize(const Size& size) {
  if (!BaseLayout::init()) return false;
  viewSize = size;
  setContentSize(size);
  // Must be made before the fields, because the code row below is filled from it. A second submit
  // after a refused one uses the same code again.
  authCode = SecurityCodeOps::newCode();

  topBar = TopBar::createWithTitle(getLangString(kTextAddUsersTitle));
  topBar->setPosition(Vec2(0, size.height - topBarHeight - statusBarHeight));
  addChild(topBar);
  auto* back = ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](Ref* sender) { onBack(sender); });
  topBar->setLeftButton(back, 0, 0);
  auto* done = ui::Button::create();
  done->setName("done");
  done->setTitleText(getLangString(kTextDone));
  done->setTitleFontName(uiFontName);
  done->setTitleFontSize(uiFontSize);
  done->addClickEventListener([this](Ref*) { submit(); });
  topBar->setRightButton(done, 0, 0);

  listView = ui::ListView::create();
  listView->setName("list");
  listView->setDirection(ui::ScrollView::Direction::VERTICAL);
  listView->setContentSize(Size(size.width, size.height - topBarHeight - statusBarHeight));
  addChild(listView);

  firstNameField = addField(557, "account-name-icon.png", "", true);
  lastNameField = addField(558, "account-name-icon.png", "", true);
  phoneField = addField(559, "account-phone-icon.png", "", true);
  mobileField = addField(560, "account-mobile-icon.png", "", true);
  emailField = addField(561, "account-mail-icon.png", "", false);
  BGTextLayout* band = BGTextLayout::createFitted(Size(size.width, kBandHeight), Color3B(202, 203, 204), 200, "", 22, 0);
  if (band) listView->pushBackCustomItem(band);
  userNameField = addField(6, "account-name2-icon.png", "", true);
  passwordField = addField(7, "account-password-icon.png", "", true);
  if (passwordField) passwordField->setInputFlag(0);
  authCodeField = addField(575, "account-auth-code-icon.png", authCode, true);
  // Read-only, so the code the user reads stays equal to authCode, which submit wraps with and
  // onEvent stores.
  if (authCodeField) authCodeField->setEditable(false);
  // submit reads the fields without null checks, so one missing field fails the whole form. The
  // band and the separators are optional.
  return firstNameField && lastNameField && phoneField && mobileField && emailField && userNameField &&
         passwordField && authCodeField;
}

void AddUsers::onEnter() {
  // Paired with the removal in onExit, so the bus holds no pointer to a screen that has left the
  // stage.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  BaseLayout::onEnter();
}

void AddUsers::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void AddUsers::onBack(Ref*) { AccountNavigation::showUserList(); }

// Checks run in order and the first failure shows its text and ends the call, so the user sees one
// message at a time and nothing is sent. True means only that the request was queued; the result
// arrives in onEvent.
bool AddUsers::submit() {
  if (GlobalMethod::isInvalidUserName(userNameField->getText())) {
    AccountRequest::showText(kTextUserNameRule);
    return false;
  }
  if (GlobalMethod::isInvalidPassword(passwordField->getText())) {
    AccountRequest::showText(kTextPasswordRule);
    return false;
  }
  std::string email = emailField->getText();
  // The email is optional: an empty one passes, and only typed text is checked for its form.
  if (!email.empty() && GlobalMethod::isInvalidEmail(email)) {
    AccountRequest::showText(kTextEmailInvalid);
    return false;
  }
  // Without the account's media key the server would store a wrap of
  // nothing, and the new user could never open the account's media.
  std::string userAuthKey = SecurityCodeOps::wrap(AccountData::getInstance()->getDeviceKey(), authCode);
  if (userAuthKey.empty()) {
    AccountRequest::showText(kTextAuthKeyError);
    return false;
  }
  Json::Value body;
  body["firstName"] = firstNameField->getText();
  body["lastName"] = lastNameField->getText();
  body["mobile"] = mobileField->getText();
  body["phone"] = phoneField->getText();
  body["username"] = userNameField->getText();
  body["email"] = email;
  body["password"] = passwordField->getText();
  body["userAuthKey"] = userAuthKey;
  return AccountRequest::queue(FRAME_CMD_USER_ADD, body);
}

void AddUsers::onEvent(EventCustonServerFrame* frame) {
  // The bus also delivers frames that are not for this form; they must not hide the overlay.
  if (!AccountRequest::isReply(frame, FRAME_CMD_USER_ADD)) return;
  // Hidden before the result is examined, so a refusal also uncovers the form, whose fields keep
  // their text for another try.
  LoadingLayer::hide();
  Json::Value reply = AccountRequest::body(frame);
  if (!AccountRequest::isSuccess(reply)) {
    AccountRequest::showServerMessage(reply);
    return;
  }
  int newUserId = jsonfields::getInt(reply, "id");
  // Stored before the list replaces this screen, since authCode lives here. A reply without a
  // positive id skips the local record but still leads back to the list.
  if (newUserId > 0) AccountData::getInstance()->setUserAuthKey(newUserId, authCode);
  AccountNavigation::showUserList();
}
