/*
 * Asks the server for one device on every entry and, once the reply is in, shows that device's
 * control panels stacked in one card. Requests leave through ask and replies come back through
 * onServerEvent; the two awaiting flags tie them together, and the loading overlay is hidden only
 * when both are clear. The panels are built from the store by device id, not from the reply text,
 * so the store has to hold the new data before buildPanels runs.
 */
#include "zwave/screens/ZWaveDeviceView.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/frame/PageFrame.h"
#include "ui/dialogs/PopListView.h"
#include "ui/widgets/TopBar.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/store/ZWaveDeviceSave.h"
#include "zwave/screens/ZWaveDeviceEventListScene.h"
#include "zwave/screens/ZWaveDeviceSettings.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveText.h"

// The allocation does not throw, so a null view skips the init and ends in a harmless delete. A
// view whose init failed was never autoreleased, which is why it is deleted directly. The caller
// has to attach the returned view before the autorelease pool is next drained, or it is freed.
ZWaveDeviceView* ZWaveDeviceView::create(const cocos2d::Size& size, int deviceId) {
  auto* view = new (std::nothrow) ZWaveDeviceView();
  if (view && view->initWithSize(size, deviceId)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

// When create fails the current screen simply stays.
void ZWaveDeviceView::open(int deviceId, const char* viewName) {
  cocos2d::Size size = cocos2d::Director::getInstance()->getVisibleSize();
  if (ZWaveDeviceView* view = create(size, deviceId))
    GlobalMethod::getInstance()->setMainContent(view, viewName, viewName, true);
}

// onExit normally unregisters the view. The check lets a view that was never entered, such as one
// whose init failed, be destroyed without a removal.
ZWaveDeviceView::~ZWaveDeviceView() {
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// Builds only the empty frame: title bar, two buttons and a list. Nothing is sent here, because
// the listener is not registered before onEnter. The size is checked before any child is made.
bool ZWaveDeviceView::initWithSize(const cocos2d::Size& size, int id) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  deviceId = id;
  setName("ZWaveDeviceView");
  setContentSize(size);
  setTouchEnabled(true);
  topBar = PageFrame::addTitleBar(this, size, "");
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  auto* holder = cocos2d::ui::Layout::create();
  holder->setName("buttons");
  // The button centres at 25 and 95 in a width of 120 leave 25 from each centre to its nearer
  // edge.
  holder->setContentSize(cocos2d::Size(120, 50));
  auto* events = cocos2d::ui::Button::create("zwave_device/zwave_device_bt_evnet.png");
  events->setName("events");
  events->setPosition(cocos2d::Vec2(25, 25));
  events->addClickEventListener([this](cocos2d::Ref*) { openEventList(); });
  holder->addChild(events);
  auto* settings = cocos2d::ui::Button::create("zwave_device_bt_settings1.png");
  settings->setName("settings");
  settings->setPosition(cocos2d::Vec2(95, 25));
  settings->addClickEventListener([this](cocos2d::Ref*) { openSettings(); });
  holder->addChild(settings);
  topBar->setRightButton(holder);

  listView = PageFrame::addList(this, size);
  listView->setGravity(cocos2d::ui::ListView::Gravity::CENTER_HORIZONTAL);
  return true;
}

// The result tells whether a reply can be expected, and callers keep it as their awaiting flag. A
// failed send therefore shows the message at once and starts no wait.
bool ZWaveDeviceView::ask(uint8_t cmd, const std::string& body) {
  bool sent = GatewayLinkPort::get()->sendFrame(cmd, FRAME_CMD_REQ, body, GatewayFrame::kModeAes,
                                                GatewayFrame::kServerAddrId);
  if (sent) {
    LoadingLayer::show(false, true, kOverlaySeconds);
  } else {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  }
  return sent;
}

void ZWaveDeviceView::onEnter() {
  BaseLayout::onEnter();
  // Registered before the requests go out, so that no reply can arrive unheard.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  Json::Value body;
  body["deviceId"] = deviceId;
  awaitingDevice = ask(FRAME_CMD_ZWAVE_DEVICE_LIST, jsonToString(body));
  ZWaveData* store = ZWaveData::getInstance();
  ZWaveController controller = store->getController(store->getDevice(deviceId).controller_id);
  // The controller list is fetched only when the store has no hub name for this device's
  // controller. Both requests can then be out at the same time, which is why each has its own
  // flag.
  if (controller.hub_name.empty()) awaitingControllers = ask(FRAME_CMD_ZWAVE_CONTROLLER_LIST, "{}");
}

void ZWaveDeviceView::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void ZWaveDeviceView::onBack(cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); }

void ZWaveDeviceView::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// The store has applied the reply already (it listens first).
void ZWaveDeviceView::onServerEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getType() != FRAME_CMD_RES || frame->getSender() != GatewayFrame::kServerAddrId) return;
  if (frame->getCmd() == FRAME_CMD_ZWAVE_DEVICE_LIST) onDeviceReply(frame->getBody());
  if (frame->getCmd() == FRAME_CMD_ZWAVE_CONTROLLER_LIST) onControllerReply(frame->getBody());
  if (frame->getCmd() == FRAME_CMD_ZWAVE_SAVE_DEVICE) onSaveReply(frame->getBody());
}

// A save of this device confirmed after its settings screen was left: the
// store takes it and the card shows it. This screen sent no save, so a
// failure is not its to report, and its own overlay stays.
void ZWaveDeviceView::onSaveReply(const std::string& text) {
  Json::Value body = stringToJson(text);
  if (!jsonfields::isStatusOk(body) || zwjson::i32(body, "deviceId") != deviceId) return;
  ZWaveDeviceSave::applyReply(body);
  // While the device reply is still due the rebuild is left to onDeviceReply, so the card is not
  // built twice.
  if (!awaitingDevice) buildPanels();
}

void ZWaveDeviceView::openEventList() {
  auto* view = ZWaveDeviceEventListScene::create(cocos2d::Director::getInstance()->getVisibleSize(), deviceId);
  if (view)
    GlobalMethod::getInstance()->setMainContent(view, ZWaveDeviceEventListScene::kViewName,
                                                ZWaveDeviceEventListScene::kViewName, true);
}

void ZWaveDeviceView::openSettings() {
  ZWaveDeviceSettings* view = ZWaveDeviceSettings::create(cocos2d::Director::getInstance()->getVisibleSize(), deviceId);
  if (view) GlobalMethod::getInstance()->setMainContent(view, ZWaveDeviceSettings::kViewName,
                                                        ZWaveDeviceSettings::kViewName, true);
}

// With both requests out, the first reply clears its own flag and the overlay stays; the second
// reply takes it down.
void ZWaveDeviceView::settle() {
  if (!awaitingDevice && !awaitingControllers) LoadingLayer::hide();
}

// Replies are matched to what this screen asked: one naming another device
// (a success or a failure of another screen's request) is not ours, nor is
// the whole list. A failure naming no device may be ours and ends the wait.
// A success about this device builds the card even when another request's
// failure ended the wait: the store holds the device by now.
void ZWaveDeviceView::onDeviceReply(const std::string& text) {
  Json::Value body = stringToJson(text);
  int32_t about = 0;
  // The separate flag tells a reply without a readable id from one that really names device 0,
  // since about starts at 0.
  bool named = zwjson::readI32(jsonfields::member(body, "deviceId"), &about);
  if (named && about != deviceId) return;
  if (!jsonfields::isStatusOk(body)) {
    // With no request of this screen pending, the failure belongs to someone else and is not
    // shown.
    if (!awaitingDevice) return;
    awaitingDevice = false;
    settle();
    PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
    return;
  }
  if (!named) return;
  awaitingDevice = false;
  settle();
  const Json::Value& list = jsonfields::member(body, "deviceList");
  // Exactly one entry with this id counts as found. An empty list in a successful reply means that
  // the server no longer has the device.
  bool listed = list.isArray() && list.size() == 1 && zwjson::i32(list[0], "id") == deviceId;
  if (listed) {
    buildPanels();
    return;
  }
  // The device leaves the store before the message appears; the home screen opens from the
  // message's callback.
  ZWaveData::getInstance()->removeDevice(deviceId);
  PopListView::showMessage(getLangString(zwavetext::kRemoved), "",
                           [](cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); });
}

// This reply names no device, so the flag alone decides whether it is ours. Success just ends the
// wait; the names are not read here.
void ZWaveDeviceView::onControllerReply(const std::string& text) {
  if (!awaitingControllers) return;
  awaitingControllers = false;
  settle();
  if (!jsonfields::isStatusOk(stringToJson(text)))
    PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
}

// Replaces the whole card, so pointers to earlier panels must not be kept across a call. Without
// panels the list is left empty.
void ZWaveDeviceView::buildPanels() {
  listView->removeAllItems();
  std::vector<ZWaveDeviceModel*> panels = ZWaveDeviceModel::createModels(deviceId);
  if (panels.empty()) return;
  float w = ZWaveDeviceModel::panelWidth();
  float h = 2 * kCardMargin;
  for (ZWaveDeviceModel* panel : panels) h += panel->getContentSize().height;
  auto* card = cocos2d::ui::Layout::create();
  card->setName("card");
  card->setContentSize(cocos2d::Size(w, h));
  card->setBackGroundImageScale9Enabled(true);
  card->setBackGroundImage("zwave_device/zwave_device_bg.png");
  float y = kCardMargin;
  for (ZWaveDeviceModel* panel : panels) {
    y += panel->getContentSize().height;
    // Positions count from the bottom, while the panels are stacked from the top. Panels 100 and
    // 200 high give h = 400: the first goes to 400 - 150 = 250 and the second to 400 - 350 = 50,
    // leaving a margin of 50 at both ends.
    panel->setPosition(cocos2d::Vec2(0, h - y));
    card->addChild(panel);
  }
  float listHeight = listView->getContentSize().height;
  // A card shorter than the list is centred by a spacer above it: a list of 1000 and a card of 400
  // give a spacer of 300. A taller card gets none and starts at the top.
  if (listHeight > h) {
    auto* spacer = cocos2d::ui::Layout::create();
    spacer->setName("spacer");
    spacer->setContentSize(cocos2d::Size(w, (listHeight - h) / 2));
    listView->pushBackCustomItem(spacer);
  }
  listView->pushBackCustomItem(card);
  listView->refreshView();
}
