/*
 * Requests the user's device list whenever the screen is entered and turns the reply into one
 * record and one row per device. Each row carries its device's addr_id as its tag, and that tag
 * links a row to its record, to the own-device check and to the requests sent for it. A delete or
 * activation only queues a request; records and rows change when the reply reaches onEvent, which
 * sends it to the handler for its command. The delete handler finds its target through
 * pendingDelete, set when the request was queued.
 */
#include "account/UpdateDeviceAuthView.h"

#include <algorithm>

#include "account/AccountFormRows.h"
#include "account/AccountNavigation.h"
#include "account/AccountRequest.h"
#include "account/DeviceAuthItem.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/NumberTimeFormat.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;
using jsonfields::getInt;
using jsonfields::getText;

namespace {
constexpr int kTextAssociatedDevicesTitle = 571;
constexpr int kTextNoDevice = 587;
constexpr int kTextCannotDeleteSelf = 518;
constexpr int kTextCannotEditSelf = 355;
constexpr float kDeviceRowHeight = 100;
constexpr const char* kMappedPrefix = "::ffff:";

// "last_login" is seconds since 1970, a number or its decimal text.
int64_t loginSeconds(const Json::Value& v) {
  int64_t seconds = 0;
  // A value that can't be read counts as 0, which recordFrom shows as a blank login time.
  return jsonfields::readInt64(v, "last_login", &seconds) ? seconds : 0;
}
}  // namespace

// Returns null when the setup fails, after deleting the half-built screen. A good screen is
// autoreleased, so the caller must add it to a parent or retain it to keep it.
UpdateDeviceAuthView* UpdateDeviceAuthView::create(const Size& size, int userId) {
  auto* screen = new (std::nothrow) UpdateDeviceAuthView();
  if (!screen || !screen->initWithSize(size, userId)) {
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

bool UpdateDeviceAuthView::initWithSize(const Size& size, int user) {
  if (!BaseLayout::init()) return false;
  viewSize = size;
  setContentSize(size);
  userId = user;

  AccountFormRows::addTopBar(this, kTextAssociatedDevicesTitle, [this] { onBack(nullptr); }, nullptr);

  listView = AccountFormRows::addRowList(this, size);
  return true;
}

void UpdateDeviceAuthView::onEnter() {
  BaseLayout::onEnter();
  // Listens before the request is queued, so the reply can't arrive unheard. onExit undoes this,
  // and the list is asked for again on the next entry.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  Json::Value body;
  body["accountId"] = AccountData::getInstance()->getAccountId();
  body["userId"] = userId;
  AccountRequest::queue(FRAME_CMD_DEVICE_LIST, body);
}

void UpdateDeviceAuthView::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void UpdateDeviceAuthView::onBack(Ref*) { AccountNavigation::returnToEditorOf(userId); }

int UpdateDeviceAuthView::ownAddrId() { return SessionState::getInstance()->get().ownAddrId; }

std::string UpdateDeviceAuthView::shownAddress(const std::string& lastIp) {
  // Cuts the 7 characters of the prefix only when something follows them and that rest has no
  // colon: "::ffff:a.b.c.d" becomes "a.b.c.d", while "::ffff:1:2" and a bare "::ffff:" are
  // returned unchanged.
  if (lastIp.size() > std::char_traits<char>::length(kMappedPrefix) && lastIp.rfind(kMappedPrefix, 0) == 0 &&
      lastIp.find(':', std::char_traits<char>::length(kMappedPrefix)) == std::string::npos) {
    return lastIp.substr(std::char_traits<char>::length(kMappedPrefix));
  }
  return lastIp;
}

DeviceLoginRecord UpdateDeviceAuthView::recordFrom(const Json::Value& v) {
  DeviceLoginRecord r;
  r.userId = getInt(v, "user_id");
  r.addrId = getInt(v, "addr_id");
  r.activated = getInt(v, "is_activated") != 0;
  int64_t seconds = loginSeconds(v);
  // Zero or negative seconds give an empty text instead of a date in 1970.
  r.lastLogin = seconds > 0 ? formatTimestamp(seconds, 0, false) : "";
  r.lastIp = shownAddress(getText(v, "last_ip"));
  r.type = getText(v, "type");
  r.name = getText(v, "name");
  r.uuid = getText(v, "uuid");
  return r;
}

void UpdateDeviceAuthView::onEvent(EventCustonServerFrame* frame) {
  if (!AccountRequest::isServerReply(frame)) return;
  const uint8_t cmd = frame->getCmd();
  // Replies to other commands leave before the overlay is hidden, since it may belong to a request
  // of theirs.
  if (cmd != FRAME_CMD_DEVICE_LIST && cmd != FRAME_CMD_DEVICE_REMOVE && cmd != FRAME_CMD_DEVICE_ACTIVATE) return;
  LoadingLayer::hide();
  Json::Value reply = AccountRequest::body(frame);
  if (cmd == FRAME_CMD_DEVICE_LIST) {
    onDeviceList(reply);
  } else if (cmd == FRAME_CMD_DEVICE_REMOVE) {
    onDeleted(reply);
  } else {
    onActivated(reply);
  }
}

// Each reply is the whole list: what an earlier one listed goes first.
void UpdateDeviceAuthView::onDeviceList(const Json::Value& reply) {
  const Json::Value& data = jsonfields::member(reply, "data");
  // A failed or malformed reply leaves the present rows and records as they were.
  if (!AccountRequest::isSuccess(reply) || !data.isArray()) return;
  listView->removeAllItems();
  devices.clear();
  // removeAllItems has just dropped the row this may point to, so it must not outlive the list's
  // content.
  pendingActivation = nullptr;
  const float w = viewSize.width;
  for (const Json::Value& v : data) {
    if (!v.isObject()) continue;
    DeviceLoginRecord r = recordFrom(v);
    // Stored before the row is made: a device whose row can't be created still counts as listed,
    // and the "no device" line below stays away.
    devices.push_back(r);
    DeviceAuthItem* row = DeviceAuthItem::create(Size(w, kDeviceRowHeight), r.name, r.lastLogin, r.lastIp, r.activated);
    if (!row) continue;
    // deleteDevice, setActivated and onDeleted all identify the device by this tag.
    row->setTag(r.addrId);
    row->setDeleteCallback([this](DeviceAuthItem* item) { deleteDevice(item); });
    row->setActivatedCallback([this](DeviceAuthItem* item) { setActivated(item); });
    listView->pushBackCustomItem(row);
  }
  if (devices.empty()) {
    UITemplateLayout* row = UITemplateLayout::create();
    if (row && row->initSmallTextRow(Size(w, kDeviceRowHeight), getLangString(kTextNoDevice), 0)) {
      row->setTextFontSize(static_cast<int>(uiFontSize));
      row->setName("noDevice");
      listView->pushBackCustomItem(row);
    }
  }
  listView->refreshView();
}

void UpdateDeviceAuthView::deleteDevice(DeviceAuthItem* row) {
  if (!row) return;
  // The device in use is refused here, before any request is queued.
  if (row->getTag() == ownAddrId()) {
    AccountRequest::showText(kTextCannotDeleteSelf);
    return;
  }
  Json::Value body;
  body["accountId"] = AccountData::getInstance()->getAccountId();
  body["userId"] = userId;
  body["addrId"] = row->getTag();
  // onDeleted takes no device id from the reply, so the target is remembered here.
  pendingDelete = row->getTag();
  AccountRequest::queue(FRAME_CMD_DEVICE_REMOVE, body);
}

void UpdateDeviceAuthView::onDeleted(const Json::Value& reply) {
  if (!AccountRequest::isSuccess(reply)) {
    AccountRequest::showServerMessage(reply);
    return;
  }
  auto it = std::find_if(devices.begin(), devices.end(),
                         [this](const DeviceLoginRecord& r) { return r.addrId == pendingDelete; });
  if (it != devices.end()) devices.erase(it);
  for (ui::Widget* item : listView->getItems()) {
    if (item->getTag() != pendingDelete) continue;
    // Cleared before removeItem, which may free the row and leave the pointer dangling.
    if (item == pendingActivation) pendingActivation = nullptr;
    listView->removeItem(listView->getIndex(item));
    // Removing the item changes the very container this loop walks, so the loop must end here.
    break;
  }
  listView->refreshView();
}

// No row offers the switch yet; the action is here for when one does.
void UpdateDeviceAuthView::setActivated(DeviceAuthItem* row) {
  if (!row) return;
  // As with deletion, the own device is refused locally and pendingActivation stays untouched.
  if (row->getTag() == ownAddrId()) {
    AccountRequest::showText(kTextCannotEditSelf);
    return;
  }
  pendingActivation = row;
  Json::Value body;
  body["accountId"] = AccountData::getInstance()->getAccountId();
  body["userId"] = userId;
  body["addrId"] = row->getTag();
  body["isActivated"] = row->isActivated() ? 1 : 0;
  AccountRequest::queue(FRAME_CMD_DEVICE_ACTIVATE, body);
}

void UpdateDeviceAuthView::onActivated(const Json::Value& reply) {
  if (!AccountRequest::isSuccess(reply)) AccountRequest::showServerMessage(reply);
}
