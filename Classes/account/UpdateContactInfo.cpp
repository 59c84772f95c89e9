/*
 * Edits the record of one user, whose id is fixed at creation and sent with the info, save,
 * activation, code and delete requests. An admin also gets rows for the authorization code, the
 * active switch and deletion. The info reply requested on entering fills the form, settles what
 * authCodeText says and sets the switch. Showing the code runs from a password popup through a
 * verify request, tracked by awaitingVerification, to the dialog, where a reset can start;
 * pendingCode holds the new code until the server accepts it.
 */
#include "account/UpdateContactInfo.h"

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
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopEditBox.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/SelectItem.h"

using namespace cocos2d;
using jsonfields::getText;

namespace {
constexpr int kTextEditContactTitle = 565;
constexpr int kTextAuthCode = 573;
constexpr int kTextActive = 562;
constexpr int kTextDelete = 577;
constexpr int kTextConfirmDelete = 578;
constexpr int kTextAlreadyInstalled = 586;
constexpr int kTextAddUserSuccess = 585;
// Shown in the dialog in place of a code, like the other texts that authCodeText can hold.
constexpr const char* kCodeOutdated = "Authorization code already update";
constexpr float kDeleteHeight = 80;
}  // namespace

UpdateContactInfo* UpdateContactInfo::create(const Size& size, int userId) {
  auto* screen = new (std::nothrow) UpdateContactInfo();
  if (!screen || !screen->initWithSize(size, userId)) {
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

bool UpdateContactInfo::initWithSize(const Size& size, int user) {
  if (!BaseLayout::init()) return false;
  // Must be set before the screen is entered, because onEnter sends it in the info request.
  userId = user;
  viewSize = size;
  setContentSize(size);
  AccountFormRows::addTopBar(
      this, kTextEditContactTitle, [this] { onBack(this); }, [this] { validateAndSave(); });
  rowList = AccountFormRows::addRowList(this, size);
  buildForm();
  return true;
}

void UpdateContactInfo::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  Json::Value body;
  body["userId"] = userId;
  AccountRequest::queue(FRAME_CMD_USER_GET_INFO, body);
}

void UpdateContactInfo::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  // The popup's callback captures this screen, so the popup is closed with it and cannot call back
  // after the screen has gone.
  passwordPage.close();
  BaseLayout::onExit();
}

void UpdateContactInfo::buildForm() {
  ui::ListView* list = rowList;
  form.build(
      list, viewSize.width, [this] { openPasswordChange(); }, [this] { openAssociatedDevices(); });
  // For other users the form ends here, and authCodeRow, activeRow and deleteButton are not
  // assigned. Code that runs on replies must therefore test the row pointers first.
  if (!AccountNavigation::isAdmin()) {
    list->refreshView();
    return;
  }
  authCodeRow =
      AccountFormRows::addButtonRow(list, kTextAuthCode, "account-password-icon.png", [this] { askPasswordForCode(); });
  // The switch starts off and shows the user's real state only once onUserInfo has run.
  activeRow =
      ItemSwitchButtonStd::createWithTitle(getLangString(kTextActive), [this](Ref* row) { setActivated(row); }, false);
  if (activeRow) {
    activeRow->setName("active");
    list->pushBackCustomItem(activeRow);
  }
  AccountFormRows::addLine(list);
  deleteButton = ui::Button::create();
  deleteButton->setName("delete");
  // Scale-9 mode stops the button from taking its size from a texture, so the content size set
  // below, the list's width by 80, holds.
  deleteButton->setScale9Enabled(true);
  deleteButton->setAnchorPoint(Vec2(0, 0.5f));
  deleteButton->setContentSize(Size(list->getContentSize().width, kDeleteHeight));
  deleteButton->setTitleText(getLangString(kTextDelete));
  deleteButton->setTitleFontName(uiFontName);
  deleteButton->setTitleFontSize(uiFontSize);
  deleteButton->setTitleColor(Color3B::WHITE);
  deleteButton->addClickEventListener([this](Ref*) { confirmRemove(); });
  list->pushBackCustomItem(deleteButton);
  AccountFormRows::addSpacer(list, 20);
  list->refreshView();
}

bool UpdateContactInfo::validateAndSave() {
  // A positive problem is a text id and is shown; a negative one stops the save without a message;
  // 0 goes on to saveInfo.
  int problem = form.problem();
  if (problem > 0) AccountRequest::showText(problem);
  if (problem != 0) return false;
  saveInfo();
  return true;
}

void UpdateContactInfo::saveInfo() { AccountRequest::queue(FRAME_CMD_USER_SET_INFO, form.saveBody(userId)); }

void UpdateContactInfo::askPasswordForCode() {
  // Holding the popup is what lets onExit close it.
  passwordPage.hold(PopEditBox::show(
      [this](std::string password) {
        // An empty password sends nothing and leaves awaitingVerification as it was.
        if (password.empty()) return;
        Json::Value body;
        body["password"] = password;
        // The flag takes the result of queue(), so if that is false, a later verify reply is
        // ignored by onVerified.
        awaitingVerification = AccountRequest::queue(FRAME_CMD_USER_VERIFY_PASSWORD, body);
      },
      "", getLangString(kTextPasswordHint), "", true, true, true));
}

// The text is not always a code: it may say that none is stored here, that it is outdated, or
// repeat a server message. A reset can be started from the dialog in each case.
void UpdateContactInfo::showAuthCode() {
  AccountFormRows::showCodeDialog(this, kTextAuthCode, authCodeText, [this] { resetAuthCode(); });
}

void UpdateContactInfo::resetAuthCode() {
  std::string code = SecurityCodeOps::newCode();
  std::string authKey = SecurityCodeOps::wrap(AccountData::getInstance()->getDeviceKey(), code);
  // Nothing has been changed or sent yet, so a failed wrap leaves the old code in force.
  if (authKey.empty()) {
    AccountRequest::showText(kTextAuthKeyError);
    return;
  }
  // The dialog text is replaced now, but AccountData gets the code only in onCodeReset, after the
  // server has accepted the matching key.
  authCodeText = code;
  pendingCode = code;
  Json::Value body;
  body["userId"] = userId;
  body["userAuthKey"] = authKey;
  AccountRequest::queue(FRAME_CMD_USER_SET_AUTH_KEY, body);
}

// Sends the state the switch already shows; onActivated turns it back if the server refuses.
void UpdateContactInfo::setActivated(Ref*) {
  if (!activeRow) return;
  Json::Value body;
  body["userId"] = userId;
  body["isActivated"] = activeRow->isOn();
  AccountRequest::queue(FRAME_CMD_USER_SET_ACTIVATED, body);
}

void UpdateContactInfo::confirmRemove() {
  // Removes a list popup that is still open, so that the confirmation does not stack on it.
  PopListView::removeFromScene();
  holdBox(PopListView::showConfirm(
      getLangString(kTextConfirmDelete), "", nullptr, [this](Ref*, PopListView::ButtonType) { removeContact(); },
      nullptr));
}

void UpdateContactInfo::removeContact() {
  Json::Value body;
  body["userId"] = userId;
  AccountRequest::queue(FRAME_CMD_USER_REMOVE, body);
}

void UpdateContactInfo::openPasswordChange() { AccountNavigation::showPasswordChange(userId); }

void UpdateContactInfo::openAssociatedDevices() { AccountNavigation::showAssociatedDevices(userId); }

// Only an admin returns to the user list; others go to the main screen.
void UpdateContactInfo::onBack(Ref*) {
  if (AccountNavigation::isAdmin()) {
    AccountNavigation::showUserList();
  } else {
    GlobalMethod::getInstance()->showMain();
  }
}

void UpdateContactInfo::onEvent(EventCustonServerFrame* frame) {
  if (!AccountRequest::isServerReply(frame)) return;
  Json::Value reply = AccountRequest::body(frame);
  switch (frame->getCmd()) {
    case FRAME_CMD_USER_GET_INFO: onUserInfo(reply); break;
    case FRAME_CMD_USER_SET_INFO: onSaved(reply); break;
    case FRAME_CMD_USER_ADD: onAdded(reply); break;
    case FRAME_CMD_USER_REMOVE: onRemoved(reply); break;
    case FRAME_CMD_USER_SET_ACTIVATED: onActivated(reply); break;
    case FRAME_CMD_USER_VERIFY_PASSWORD: onVerified(reply); break;
    case FRAME_CMD_USER_SET_AUTH_KEY: onCodeReset(reply); break;
    default: break;
  }
}

void UpdateContactInfo::onUserInfo(const Json::Value& reply) {
  LoadingLayer::hide();
  if (!AccountRequest::isSuccess(reply)) {
    AccountRequest::showServerMessage(reply);
    return;
  }
  const Json::Value& info = jsonfields::member(reply, "userInfo");
  form.take(info);
  // The code is checked against the key in this reply, not against the session's own key, because
  // the record belongs to the user being edited.
  checkAuthCode(getText(info, "auth_key"));
  // Any nonzero is_activated turns the switch on. The row is null for users who are not admins.
  if (activeRow && activeRow->switchItem)
    activeRow->switchItem->setSelected(jsonfields::getInt(info, "is_activated") != 0);
}

// A user without an auth key has no code to keep; a stored code that no
// longer opens the user's key was replaced elsewhere and goes.
void UpdateContactInfo::checkAuthCode(const std::string& authKey) {
  AccountData* data = AccountData::getInstance();
  if (authKey.empty()) {
    data->setUserAuthKey(userId, "");
    // Only the admin's form has the row that leads to this text, but the stored code is dropped
    // for everyone.
    if (authCodeRow) authCodeText = getLangString(kTextAlreadyInstalled);
    return;
  }
  // Three outcomes: no stored code gives a hint, a code that fails to open the key is dropped and
  // reported as outdated, and a code that opens it is shown as it is.
  std::string code = data->getUserAuthKey(userId);
  if (code.empty()) {
    authCodeText = getLangString(kTextNoLocalCode);
  } else if (!SecurityCodeOps::opens(authKey, code)) {
    authCodeText = kCodeOutdated;
    data->setUserAuthKey(userId, "");
  } else {
    authCodeText = code;
  }
}

void UpdateContactInfo::onSaved(const Json::Value& reply) {
  LoadingLayer::hide();
  if (AccountRequest::isSuccess(reply)) {
    // A save leads to the main screen, for admins too, whereas a removal leads to the user list.
    GlobalMethod::getInstance()->showMain();
  } else {
    AccountRequest::showServerMessage(reply);
  }
}

void UpdateContactInfo::onActivated(const Json::Value& reply) {
  LoadingLayer::hide();
  if (AccountRequest::isSuccess(reply)) return;
  AccountRequest::showServerMessage(reply);
  // Undoes the user's tap: if the switch was turned on and the server refused, isOn() is true and
  // setSelected(false) puts it back. On success it already shows the right state.
  if (activeRow && activeRow->switchItem) activeRow->switchItem->setSelected(!activeRow->isOn());
}

void UpdateContactInfo::onRemoved(const Json::Value& reply) {
  LoadingLayer::hide();
  if (AccountRequest::isSuccess(reply)) {
    AccountNavigation::showUserList();
  } else {
    AccountRequest::showServerMessage(reply);
  }
}

void UpdateContactInfo::onAdded(const Json::Value& reply) {
  if (AccountRequest::isSuccess(reply)) {
    AccountRequest::showText(kTextAddUserSuccess);
  } else {
    AccountRequest::showServerMessage(reply);
  }
}

void UpdateContactInfo::onVerified(const Json::Value& reply) {
  // Verify replies that this screen did not ask for are dropped before the loading layer is
  // touched. Clearing the flag next means one request opens at most one dialog.
  if (!awaitingVerification) return;
  awaitingVerification = false;
  LoadingLayer::hide();
  if (AccountRequest::isSuccess(reply) && jsonfields::getBool(reply, "isVerified")) {
    showAuthCode();
  } else {
    AccountRequest::showText(kTextPasswordInvalid);
  }
}

void UpdateContactInfo::onCodeReset(const Json::Value& reply) {
  LoadingLayer::hide();
  if (!AccountRequest::isSuccess(reply)) {
    // The unaccepted code gives way to the server's message, which the dialog shows when it is
    // next opened.
    authCodeText = getText(reply, "message");
    AccountRequest::showServerMessage(reply);
    return;
  }
  // Stored under the edited user's id, and only when a reset is pending, so a stray success cannot
  // blank the stored code.
  if (!pendingCode.empty()) AccountData::getInstance()->setUserAuthKey(userId, pendingCode);
  pendingCode.clear();
  // Reopens the dialog with the new code that resetAuthCode put in authCodeText, without asking
  // for the password again.
  showAuthCode();
}
