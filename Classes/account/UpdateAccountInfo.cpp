/*
 * Runs a two-page screen on a single row list that is emptied and refilled on each page change:
 * the user's form, and a password prompt. Entering the screen joins the event bus and asks for the
 * user's info; onEvent then hands each reply to the handler for its command. The code is reached
 * by a chain of steps: password page, verify reply, rebuilt form with the code dialog on top, and
 * from there a reset. securityCodeText is what the dialog shows, while pendingCode and
 * pendingAuthKey hold a reset until the server accepts it.
 */
#include "account/UpdateAccountInfo.h"

#include "account/AccountFormRows.h"
#include "account/AccountNavigation.h"
#include "account/AccountRequest.h"
#include "account/AccountTextIds.h"
#include "account/SecurityCodeOps.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/AccountData.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;
using jsonfields::getText;

namespace {
constexpr int kTextEditAccountTitle = 566;
constexpr int kTextSecurityCode = 574;
constexpr int kTextCodeOutdated = 636;
}  // namespace

// The caller gets an autoreleased screen and must add it to a parent or retain it to keep it.
// Deleting a null pointer is harmless, so one branch covers both a failed allocation and a failed
// init.
UpdateAccountInfo* UpdateAccountInfo::create(const Size& size) {
  auto* screen = new (std::nothrow) UpdateAccountInfo();
  if (!screen || !screen->initWithSize(size)) {
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

bool UpdateAccountInfo::initWithSize(const Size& size) {
  if (!BaseLayout::init()) return false;
  viewSize = size;
  setContentSize(size);
  // Sets securityCodeText before any row exists, so the dialog has either a code or an explanation
  // to show.
  checkLocalCode();
  AccountFormRows::addTopBar(
      this, kTextEditAccountTitle, [this] { onBack(this); }, [this] { validateAndSave(); });
  rowList = AccountFormRows::addRowList(this, size);
  buildForm();
  return true;
}

// A stored code that no longer opens the user's auth key was replaced
// elsewhere: it is of no use and goes.
void UpdateAccountInfo::checkLocalCode() {
  AccountData* data = AccountData::getInstance();
  const int self = data->getUserId();
  std::string code = data->getUserAuthKey(self);
  // The empty case comes first, so opens() is only asked about a code that is really there.
  if (code.empty()) {
    securityCodeText = getLangString(kTextNoLocalCode);
  } else if (!SecurityCodeOps::opens(data->getAuthKey(), code)) {
    data->setUserAuthKey(self, "");
    securityCodeText = getLangString(kTextCodeOutdated);
  } else {
    securityCodeText = code;
  }
}

void UpdateAccountInfo::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // The body names no user, unlike the save and code requests, which carry the user id.
  AccountRequest::queue(FRAME_CMD_USER_GET_INFO, std::string("{}"));
}

void UpdateAccountInfo::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

// Emptying the list gives up its rows, so the raw pointers to them must go in the same step.
// verifyPassword relies on passwordField being null when no password row is up.
void UpdateAccountInfo::clearRows() {
  rowList->removeAllItems();
  form.forgetRows();
  securityCodeRow = nullptr;
  passwordField = nullptr;
}

// Builds rows without values. onBack and showSecurityCode therefore call form.fill() right after
// it; during init no reply has arrived, so there is nothing to fill in.
void UpdateAccountInfo::buildForm() {
  page = kFormPage;
  clearRows();
  // Brings back the save button that showPasswordPage hides.
  if (topBar) {
    topBar->setRightButtonVisible(true);
    topBar->setTitle(getLangString(kTextEditAccountTitle));
  }
  ui::ListView* list = rowList;
  form.build(
      list, viewSize.width, [this] { openPasswordChange(); }, [this] { openAssociatedDevices(); });
  // The row leads to the password page, not to the code itself.
  securityCodeRow =
      AccountFormRows::addButtonRow(list, 574, "account-auth-code-icon.png", [this] { showPasswordPage(); });
  list->refreshView();
}

void UpdateAccountInfo::showPasswordPage() {
  page = kPasswordPage;
  clearRows();
  if (topBar) topBar->setRightButtonVisible(false);
  const float w = viewSize.width;
  // A third of the height is left free above the field: 297 units on a screen 900 high.
  AccountFormRows::addSpacer(rowList, 0.33f * getContentSize().height);
  passwordField = UIEditInfoCellLayout::createField(Size(w, AccountFormRows::kRowHeight),
                                                   getLangString(kTextPasswordHint), "", "login_input_box.png");
  if (passwordField) {
    passwordField->setInputFlag(0);
    rowList->pushBackCustomItem(passwordField);
  }
  AccountFormRows::addSpacer(rowList, 20);
  BottomButton* next = BottomButton::create(Size(w, 60), "", getLangString(kTextNext), nullptr,
                                            [this](Ref*) { verifyPassword(); });
  if (next) {
    next->setName("next");
    rowList->pushBackCustomItem(next);
  }
  rowList->refreshView();
}

void UpdateAccountInfo::verifyPassword() {
  // An empty field sends no request and shows no message; the page just stays.
  if (!passwordField || passwordField->getText().empty()) return;
  Json::Value body;
  body["password"] = passwordField->getText();
  AccountRequest::queue(FRAME_CMD_USER_VERIFY_PASSWORD, body);
}

void UpdateAccountInfo::showSecurityCode() {
  // Rebuilding first sets the page back to kFormPage and drops the typed password with its row, so
  // the form lies under the dialog and back leads to the user list.
  buildForm();
  form.fill();
  AccountFormRows::showCodeDialog(this, kTextSecurityCode, securityCodeText, [this] { resetSecurityCode(); });
}

// The code replaces the user's auth key on the server: a wrap of anything
// but the account's 16-byte media key would lock the user out for good.
void UpdateAccountInfo::resetSecurityCode() {
  AccountData* data = AccountData::getInstance();
  std::string code = SecurityCodeOps::newCode();
  std::string authKey = SecurityCodeOps::wrap(data->getDeviceKey(), code);
  // An empty wrap means failure. Leaving here keeps the shown code, the pending pair and the
  // server's key as they were.
  if (authKey.empty()) {
    AccountRequest::showText(kTextAuthKeyError);
    return;
  }
  // The shown text changes at once, but the stored code waits in pendingCode for the reply, so a
  // refused reset does not overwrite it.
  securityCodeText = code;
  pendingCode = code;
  pendingAuthKey = authKey;
  Json::Value body;
  body["userId"] = data->getUserId();
  body["userAuthKey"] = authKey;
  AccountRequest::queue(FRAME_CMD_USER_SET_AUTH_KEY, body);
}

bool UpdateAccountInfo::validateAndSave() {
  // The result has three meanings: 0 saves, a positive value is the id of the text to show, and a
  // negative one blocks the save silently. So -1 returns false with no message.
  int problem = form.problem();
  if (problem > 0) AccountRequest::showText(problem);
  if (problem != 0) return false;
  saveInfo();
  return true;
}

void UpdateAccountInfo::saveInfo() {
  AccountRequest::queue(FRAME_CMD_USER_SET_INFO, form.saveBody(AccountData::getInstance()->getUserId()));
}

// Passes -1 where the contact screen passes a user id.
void UpdateAccountInfo::openPasswordChange() { AccountNavigation::showPasswordChange(-1); }

void UpdateAccountInfo::openAssociatedDevices() {
  AccountNavigation::showAssociatedDevices(AccountData::getInstance()->getUserId());
}

// Leaving the password page stays inside this screen: the form is rebuilt and refilled. Only the
// form page navigates away.
void UpdateAccountInfo::onBack(Ref*) {
  if (page == kFormPage) {
    AccountNavigation::showUserList();
  } else if (page == kPasswordPage) {
    buildForm();
    form.fill();
  }
}

void UpdateAccountInfo::onEvent(EventCustonServerFrame* frame) {
  if (!AccountRequest::isServerReply(frame)) return;
  Json::Value reply = AccountRequest::body(frame);
  switch (frame->getCmd()) {
    case FRAME_CMD_USER_GET_INFO: onUserInfo(reply); break;
    case FRAME_CMD_USER_SET_INFO: onSaved(reply); break;
    case FRAME_CMD_USER_VERIFY_PASSWORD: onVerified(reply); break;
    case FRAME_CMD_USER_SET_AUTH_KEY: onCodeReset(reply); break;
    default: break;
  }
}

void UpdateAccountInfo::onUserInfo(const Json::Value& reply) {
  LoadingLayer::hide();
  if (!AccountRequest::isSuccess(reply)) {
    AccountRequest::showServerMessage(reply);
    return;
  }
  form.take(jsonfields::member(reply, "userInfo"));
}

void UpdateAccountInfo::onSaved(const Json::Value& reply) {
  LoadingLayer::hide();
  if (AccountRequest::isSuccess(reply)) {
    AccountNavigation::showUserList();
  } else {
    AccountRequest::showServerMessage(reply);
  }
}

void UpdateAccountInfo::onVerified(const Json::Value& reply) {
  LoadingLayer::hide();
  // A reply can succeed and still carry isVerified false, so both are tested. Either failure shows
  // the same invalid-password text, not the server's message.
  if (AccountRequest::isSuccess(reply) && jsonfields::getBool(reply, "isVerified")) {
    showSecurityCode();
  } else {
    AccountRequest::showText(kTextPasswordInvalid);
  }
}

// The accepted auth key becomes the session's too: the next check of the
// stored code opens this key with the new code, not the replaced one.
void UpdateAccountInfo::onCodeReset(const Json::Value& reply) {
  LoadingLayer::hide();
  AccountData* data = AccountData::getInstance();
  if (!AccountRequest::isSuccess(reply)) {
    // The server's message takes the place of the code in the dialog text, since the new code was
    // not accepted.
    securityCodeText = getText(reply, "message");
    AccountRequest::showServerMessage(reply);
    return;
  }
  // With no reset pending, an accepted reply stores nothing, so an empty code cannot replace the
  // stored one.
  if (!pendingCode.empty()) {
    data->setUserAuthKey(data->getUserId(), pendingCode);
    data->setAuthKey(pendingAuthKey);
  }
  pendingCode.clear();
  pendingAuthKey.clear();
  // Ends on the password page, so seeing the new code takes another password check.
  showPasswordPage();
}
