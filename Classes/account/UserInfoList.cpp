/*
 * Fetches the account's users on every entry and shows them as rows that open the matching editor.
 * A list reply refills users and then rebuilds the rows from it, so the rows never change on their
 * own. After a removal or a refused activation the list is requested again instead of being
 * patched locally. The same reply can also hand the session its auth key, taken from the signed-in
 * admin's own entry.
 */
#include "account/UserInfoList.h"

#include "account/AccountFormRows.h"
#include "account/AccountNavigation.h"
#include "account/AccountRequest.h"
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
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;
using jsonfields::getInt;
using jsonfields::getText;

namespace {
constexpr int kTextUserListTitle = 556;
constexpr float kUserRowHeight = 100;

UserListEntry entryFrom(const Json::Value& v) {
  UserListEntry e;
  e.id = getInt(v, "id");
  e.firstName = getText(v, "first_name");
  e.lastName = getText(v, "last_name");
  e.role = getText(v, "role");
  e.contactEmail = getText(v, "contact_email");
  e.userName = getText(v, "username");
  e.activated = getInt(v, "is_activated") != 0;
  return e;
}
}  // namespace

UserInfoList* UserInfoList::create(const Size& size) {
  auto* screen = new (std::nothrow) UserInfoList();
  if (!screen || !screen->initWithSize(size)) {
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

bool UserInfoList::initWithSize(const Size& size) {
  if (!BaseLayout::init()) return false;
  users.clear();
  viewSize = size;
  setContentSize(size);

  AccountFormRows::addTopBar(this, kTextUserListTitle, [this] { onBack(nullptr); }, nullptr);
  auto* add = ui::Button::create("schedule-add-icon.png");
  add->setName("add");
  add->addClickEventListener([](Ref*) { AccountNavigation::showAddUser(); });
  // Must follow addTopBar, which sets up the bar this button goes on.
  topBar->setRightButton(add, 0, 0);

  listView = AccountFormRows::addRowList(this, size);
  return true;
}

void UserInfoList::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // Runs on each entry, so changes made in an editor show up when the user comes back.
  requestList(true);
}

void UserInfoList::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void UserInfoList::onBack(Ref*) { GlobalMethod::getInstance()->showMain(); }

void UserInfoList::requestList(bool withOverlay) {
  if (withOverlay) {
    AccountRequest::queue(FRAME_CMD_USER_GET_LIST, std::string("{}"));
  } else {
    // An explicit empty object: a default Json::Value is null and would be written as "null", not
    // as "{}".
    AccountRequest::queueQuietly(FRAME_CMD_USER_GET_LIST, Json::Value(Json::objectValue));
  }
}

void UserInfoList::onEvent(EventCustonServerFrame* frame) {
  if (!AccountRequest::isServerReply(frame)) return;
  const uint8_t cmd = frame->getCmd();
  // Other replies are left alone before the overlay is hidden, as it may be waiting for one of
  // them.
  if (cmd != FRAME_CMD_USER_GET_LIST && cmd != FRAME_CMD_USER_REMOVE && cmd != FRAME_CMD_USER_SET_ACTIVATED &&
      cmd != FRAME_CMD_DEVICE_AUTH) {
    return;
  }
  LoadingLayer::hide();
  Json::Value reply = AccountRequest::body(frame);
  bool ok = AccountRequest::isSuccess(reply);
  if (cmd == FRAME_CMD_USER_GET_LIST) {
    // A failed reply keeps the users and rows already shown.
    if (ok) onUserList(reply);
  } else if (cmd == FRAME_CMD_USER_REMOVE) {
    // Asks the server for the new list without an overlay, so the removed user's row goes when
    // that reply arrives.
    if (ok) requestList(false);
  } else if (cmd == FRAME_CMD_USER_SET_ACTIVATED) {
    // A refused change: the list shows again what the server holds.
    if (!ok) requestList(false);
  } else if (!ok) {
    AccountRequest::showServerMessage(reply);
  }
}

// Admins first, each group in reply order. Only the signed-in user's own
// entry may give the session its auth key: with two admins, another admin's
// key would replace it and the own security code would no longer open it.
void UserInfoList::onUserList(const Json::Value& reply) {
  users.clear();
  const Json::Value& list = jsonfields::member(reply, "userList");
  // A successful reply without a proper list empties the screen, unlike a failed one, which never
  // gets here.
  if (!list.isArray()) {
    rebuildRows();
    return;
  }
  AccountData* data = AccountData::getInstance();
  const int self = data->getUserId();
  // Two passes keep the reply order within each group: user 5, admin 2, user 7, admin 3 become 2,
  // 3, 5, 7.
  for (const Json::Value& v : list) {
    if (getText(v, "role") != "admin") continue;
    UserListEntry e = entryFrom(v);
    // When no admin entry has the own id, the session keeps the key it has.
    if (e.id == self) data->setAuthKey(getText(v, "auth_key"));
    users.push_back(e);
  }
  for (const Json::Value& v : list) {
    if (v.isObject() && getText(v, "role") != "admin") users.push_back(entryFrom(v));
  }
  cocos2d::log("UserInfoList: %zu users", users.size());
  rebuildRows();
}

std::string UserInfoList::titleOf(const UserListEntry& user) {
  // One of the two names is enough to take precedence over the user name.
  if (!user.firstName.empty() || !user.lastName.empty()) return user.firstName + " " + user.lastName;
  if (!user.userName.empty()) return user.userName;
  return user.contactEmail;
}

void UserInfoList::rebuildRows() {
  listView->removeAllItems();
  const float w = viewSize.width;
  for (const UserListEntry& user : users) {
    UIEditCellButton* row =
        UIEditCellButton::createStyle5(Size(w, kUserRowHeight), "account-name2-icon.png", titleOf(user), "", nullptr);
    // Skips the separator as well, so a row that can't be made leaves no stray line.
    if (!row) continue;
    row->setTag(user.id);
    row->setName("user");
    // The tap handler copies the id: the next list reply clears users, and a reference to the
    // entry would then dangle.
    const int id = user.id;
    row->setClickCallback([id](Ref*) { AccountNavigation::openUser(id); });
    listView->pushBackCustomItem(row);
    UITemplateLayout* line = UITemplateLayout::createLine(Size(w, 1), whiteColor3, 100, marginX);
    if (line) listView->pushBackCustomItem(line);
  }
  listView->refreshView();
}
