#include "zwave/ZWaveAddDevice.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/GlobalMethod.h"
#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"
#include "ui/LoadingLayer.h"
#include "ui/PageFrame.h"
#include "ui/PopListView.h"
#include "ui/TopBar.h"
#include "ui/UIEditCellButton.h"
#include "ui/UITemplateLayout.h"
#include "zwave/ZWaveAddDeviceSetting.h"
#include "zwave/ZWaveControllerSettings.h"
#include "zwave/ZWaveData.h"
#include "zwave/ZWaveJson.h"
#include "zwave/ZWaveRecords.h"
#include "zwave/ZWaveText.h"

namespace {

constexpr int kTextTitle = 498;
constexpr int kTextWait = 504;
constexpr int kTextPress = 505;
constexpr int kTextFailed = 506;
constexpr int kTextAdding = 507;
constexpr int kTextTimeout = 519;
constexpr const char* kTextBinding = " The device is being bound. ";
constexpr const char* kRecommendTitle = "RECOMMEND";

}  // namespace

ZWaveAddDevice* ZWaveAddDevice::create(const cocos2d::Size& size, int addr, uint32_t home) {
  auto* view = new (std::nothrow) ZWaveAddDevice();
  if (view && view->initWithController(size, addr, home)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

ZWaveAddDevice::~ZWaveAddDevice() {
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool ZWaveAddDevice::initWithController(const cocos2d::Size& size, int addr, uint32_t home) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  addrId = addr;
  homeId = home;
  setName(kViewName);
  setContentSize(size);
  setTouchEnabled(true);
  topBar = PageFrame::addTitleBar(this, size, getLangString(kTextTitle));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  listView = PageFrame::addList(this, size);
  return true;
}

void ZWaveAddDevice::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  awaitingStart = GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_ADD_NODE, FRAME_CMD_REQ, "{}",
                                                    GatewayFrame::kModeAes, addrId);
  if (awaitingStart) {
    LoadingLayer::show(false, true, kOverlaySeconds);
  } else {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  }
}

// However the screen is left (back, the side menu, a new session), a hub
// that may still be in inclusion mode is told to stop, so that it does not
// stay open for any device nearby to join; a stop to an idle hub is harmless.
void ZWaveAddDevice::onExit() {
  cancelTimeout();
  stopInclusion();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void ZWaveAddDevice::stopInclusion() {
  if (finished) return;
  finished = true;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_STOP_COMMAND, FRAME_CMD_REQ, "{}", GatewayFrame::kModeAes, addrId);
}

void ZWaveAddDevice::onBack(cocos2d::Ref*) {
  stopInclusion();
  returnToMenu();
}

void ZWaveAddDevice::returnToMenu() { openMenu(addrId, homeId); }

void ZWaveAddDevice::openMenu(int addr, uint32_t home) { ZWaveControllerSettings::open(addr, home); }

void ZWaveAddDevice::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// Replies and reports count from the server or from this controller's hub;
// the gateway relays frames between any two address ids of the account.
void ZWaveAddDevice::onServerEvent(EventCustonServerFrame* frame) {
  if (!frame) return;
  int sender = frame->getSender();
  if (sender != GatewayFrame::kServerAddrId && sender != addrId) return;
  int cmd = frame->getCmd();
  if (cmd == FRAME_CMD_ZWAVE_ADD_NODE && frame->getType() == FRAME_CMD_RES) {
    if (!awaitingStart) return;
    awaitingStart = false;
    LoadingLayer::hide();
    if (jsonfields::isStatusOk(stringToJson(frame->getBody()))) {
      showStep(2);
    } else {
      PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
    }
    return;
  }
  if (cmd == FRAME_CMD_ZWAVE_DEVICE_LIST && frame->getType() == FRAME_CMD_RES) {
    if (sender == GatewayFrame::kServerAddrId) onDeviceRecord(stringToJson(frame->getBody()));
    return;
  }
  if (cmd != FRAME_CMD_ZWAVE_REPORT || frame->getType() != FRAME_CMD_REQ) return;
  Json::Value body = stringToJson(frame->getBody());
  // Progress and node-added reports name their hub, which must be this
  // one; the later reports name only the device, which must be the node
  // this hub added.
  int type = zwjson::i32(body, "type");
  bool thisHub = zwjson::i32(body, "addrId") == addrId;
  switch (type) {
    case kZWaveEventControllerProgress:
      if (thisHub) onProgress(jsonfields::member(body, "data"));
      break;
    case kZWaveEventNodeAdded:
      if (thisHub) onNodeAdded(body);
      break;
    case kZWaveEventDeviceChanged:
      onDeviceChanged(body);
      break;
    case kZWaveEventNewDeviceReady:
      onReady(body);
      break;
    default:
      break;
  }
}

void ZWaveAddDevice::onProgress(const Json::Value& data) {
  if (recommendPage || zwjson::i32(data, "command") != kCommandAddNode) return;
  int state = zwjson::i32(data, "commandStata");
  if (state == kStateWaiting) {
    showStep(3);
  } else if (state == kStateFailed) {
    showStep(4);
  } else if (state == kStateDone && step == 3) {
    showStep(5);
  }
}

// The node the hub added, in this controller's network; the record stands
// in the store (once) until its server record replaces it.
void ZWaveAddDevice::onNodeAdded(const Json::Value& body) {
  if (recommendPage) return;
  const Json::Value& data = jsonfields::member(body, "data");
  uint32_t home = 0;
  if (!zwjson::readU32(jsonfields::member(data, "homeId"), &home) || home != homeId) return;
  int32_t id = 0;
  if (zwjson::readI32(jsonfields::member(body, "deviceId"), &id) && id > 0) {
    newDeviceId = id;
    ZWaveDevice record;
    record.id = id;
    record.account_id = zwjson::i32(body, "accountId");
    record.addr_id = addrId;
    record.hub_id = zwjson::i32(body, "hubId");
    record.controller_id = zwjson::i32(body, "controllerId");
    record.home_id = home;
    record.node_id = zwjson::i32(data, "nodeId");
    record.icon = kZWaveModelOtherDevice;
    record.models = {kZWaveModelOtherDevice};
    record.name = "Zwave Device";
    ZWaveData* store = ZWaveData::getInstance();
    store->removeDevice(id);
    store->getDeviceList().push_back(std::move(record));
  }
  if (status) status->setString(kTextBinding);
  appendSpinner();
  armTimeout(kAddTimeout);
}

void ZWaveAddDevice::onDeviceChanged(const Json::Value& body) {
  if (newDeviceId == 0 || zwjson::i32(body, "deviceId") != newDeviceId) return;
  changeReported = true;
}

void ZWaveAddDevice::onReady(const Json::Value& body) {
  if (newDeviceId == 0 || zwjson::i32(body, "deviceId") != newDeviceId) return;
  readyReported = true;
  const Json::Value& ui = jsonfields::member(body, "ui");
  productCategories = ZWaveCategory::listFrom(jsonfields::member(ui, "product"));
  specificCategories = ZWaveCategory::listFrom(jsonfields::member(ui, "specific"));
  genericCategories = ZWaveCategory::listFrom(jsonfields::member(ui, "generic"));
  Json::Value request(Json::objectValue);
  request["deviceId"] = newDeviceId;
  awaitingRecord = GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_DEVICE_LIST, FRAME_CMD_REQ, jsonToString(request),
                                                     GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
  if (!awaitingRecord) PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
}

// The server's record of the new device, whether this screen or the store
// (after a device-changed report) asked for it. Records of other devices,
// and the whole-list form, are not about this inclusion.
void ZWaveAddDevice::onDeviceRecord(const Json::Value& body) {
  if (newDeviceId == 0 || recommendPage || !zwjson::flag(body, "deviceInfoList")) return;
  if (zwjson::i32(body, "deviceId") != newDeviceId) return;
  if (awaitingRecord) LoadingLayer::hide();
  awaitingRecord = false;
  if (!jsonfields::isStatusOk(body)) return;
  if (!readyReported && !changeReported) return;
  const Json::Value& list = jsonfields::member(body, "deviceList");
  if (!list.isArray() || list.empty() || !list[0].isObject()) {
    // The server lost the node: the inclusion failed, not a device of class 0.
    showStep(4);
    return;
  }
  Json::Value device = list[0];
  Json::Value parameters = zwjson::embedded(device, "parameters");
  int32_t generic = 0;
  zwjson::readI32(jsonfields::member(parameters, "generic"), &generic);
  deviceClasses = {generic};
  genericCategories = ZWaveCategory::forGenericClass(generic);
  // The interview is over: the store keeps the device from now on.
  if (parameters.isObject()) {
    parameters["isAddingNode"] = false;
    device["parameters"] = jsonToString(parameters);
  }
  ZWaveData::getInstance()->parseDevice(newDeviceId, device);
  chooseCategory();
}

// The hub's product suggestions win over its specific ones, and those over
// the category table of the generic class.
void ZWaveAddDevice::chooseCategory() {
  const std::vector<ZWaveCategory>* lists[] = {&productCategories, &specificCategories, &genericCategories};
  for (const std::vector<ZWaveCategory>* list : lists) {
    if (list->empty()) continue;
    if (list->size() == 1) {
      openSetup(list->front());
    } else {
      showRecommendPage(*list);
    }
    return;
  }
}

void ZWaveAddDevice::showRecommendPage(const std::vector<ZWaveCategory>& list) {
  cancelTimeout();
  spinner = nullptr;
  status = nullptr;
  recommendPage = true;
  offered = list;
  listView->removeAllItems();
  const cocos2d::Size size = getContentSize();
  if (topBar) topBar->removeFromParent();
  topBar = PageFrame::addTitleBar(this, size, kRecommendTitle);
  for (size_t i = 0; i < offered.size(); ++i) {
    UIEditCellButton* row =
        UIEditCellButton::createStyle3(cocos2d::Size(size.width, 100), offered[i].name, "", nullptr, false);
    if (!row) continue;
    row->setName("category" + std::to_string(i));
    row->setClickCallback([this, i](cocos2d::Ref*) { onCategoryPicked(i); });
    listView->pushBackCustomItem(row);
  }
  listView->refreshView();
}

void ZWaveAddDevice::onCategoryPicked(size_t index) {
  if (index < offered.size()) openSetup(offered[index]);
}

// The setup gets the category's icon and models only.
void ZWaveAddDevice::openSetup(const ZWaveCategory& category) {
  cancelTimeout();
  finished = true;
  ZWaveCategory chosen;
  chosen.icon = category.icon;
  chosen.models = category.models;
  ZWaveAddDeviceSetting* setup = ZWaveAddDeviceSetting::create(
      cocos2d::Director::getInstance()->getVisibleSize(), newDeviceId, addrId, homeId, deviceClasses, {chosen});
  if (setup) GlobalMethod::getInstance()->setMainContent(setup, "ZWaveAddDeviceSetting", "ZWaveAddDeviceSetting", true);
}

std::string ZWaveAddDevice::statusText() const { return status ? status->getString() : ""; }

bool ZWaveAddDevice::isSpinning() const { return spinner && spinner->getNumberOfRunningActions() > 0; }

void ZWaveAddDevice::cancelTimeout() {
  if (isScheduled(kTimeoutKey)) unschedule(kTimeoutKey);
}

void ZWaveAddDevice::armTimeout(float seconds) {
  cancelTimeout();
  scheduleOnce([this](float) { onTimeout(); }, seconds, kTimeoutKey);
}

// A turning wheel between two spacers; returns the turning image.
cocos2d::Node* ZWaveAddDevice::appendSpinner() {
  const cocos2d::Size size = getContentSize();
  auto* box = UITemplateLayout::create();
  box->addChild(UITemplateLayout::createSpacer(cocos2d::Size(size.width, size.height * 0.15f)));
  auto* holder = cocos2d::ui::Layout::create();
  auto* wheel = cocos2d::ui::ImageView::create("camera_loading.png");
  holder->setContentSize(cocos2d::Size(size.width, wheel->getContentSize().height));
  wheel->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  wheel->setPosition(cocos2d::Vec2(size.width / 2, 0));
  holder->addChild(wheel);
  auto* turning = cocos2d::ui::ImageView::create("camera_loading_imperfect.png");
  turning->setPosition(cocos2d::Vec2(wheel->getContentSize().width / 2, wheel->getContentSize().height / 2));
  turning->runAction(cocos2d::RepeatForever::create(cocos2d::RotateBy::create(1.0f, 360)));
  wheel->addChild(turning, 10, 10);
  box->addChild(holder);
  box->addChild(UITemplateLayout::createSpacer(cocos2d::Size(size.width, size.height * 0.15f)));
  UITemplateLayout::stackChildren(box);
  listView->pushBackCustomItem(box);
  listView->refreshView();
  return turning;
}

void ZWaveAddDevice::showStep(int next) {
  // The page and its spinner are rebuilt: nothing may point into the old
  // one, and the old page's watchdog goes with it.
  cancelTimeout();
  spinner = nullptr;
  listView->removeAllItems();
  step = next;
  float w = listView->getContentSize().width;
  auto* row = cocos2d::ui::Layout::create();
  row->setContentSize(cocos2d::Size(w, 100));
  std::string line;
  if (step == 2) line = getLangString(kTextWait);
  if (step == 3) line = getLangString(kTextPress);
  if (step == 4) line = getLangString(kTextFailed);
  if (step == 5) line = getLangString(kTextAdding);
  status = cocos2d::ui::Text::create(line, uiFontName, 30);
  status->setName("status");
  status->ignoreContentAdaptWithSize(false);
  status->setContentSize(cocos2d::Size(w * 0.8f, 100));
  status->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  status->setPosition(cocos2d::Vec2(w * 0.1f, 50));
  status->setColor(whiteColor3);
  row->addChild(status);
  listView->pushBackCustomItem(row);
  listView->refreshView();
  if (step == 2 || step == 3) armTimeout(kWaitTimeout);
  if (step == 5) {
    spinner = appendSpinner();
    armTimeout(kAddTimeout);
  }
}

// A wait that ran out: the hub is told to stop and the user is back at the
// controller menu once the message is closed.
void ZWaveAddDevice::onTimeout() {
  if (spinner) spinner->stopAllActions();
  stopInclusion();
  // The box may outlive this screen: it keeps the controller, not the screen.
  int addr = addrId;
  uint32_t home = homeId;
  PopListView::showMessage(getLangString(kTextTimeout), "", [addr, home](cocos2d::Ref*) { openMenu(addr, home); });
}
