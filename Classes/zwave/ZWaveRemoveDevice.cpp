/*
 * Drives the page that removes one Z-Wave device from a controller. onEnter registers the page for
 * frames and then asks the hub to start; the reply and the later reports come in through
 * onServerEvent, which has showStep rebuild the list for step 2 (wait), 3 (press), 5 (removing) or
 * 0 (failed). The awaitingStart flag lets one start reply through, and finished decides whether
 * leaving still sends a stop. A deletion report or the timeout of step 5 ends the wait.
 */
#include "zwave/ZWaveRemoveDevice.h"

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
#include "ui/UITemplateLayout.h"
#include "zwave/ZWaveControllerSettings.h"
#include "zwave/ZWaveData.h"
#include "zwave/ZWaveJson.h"
#include "zwave/ZWaveRecords.h"
#include "zwave/ZWaveText.h"

namespace {

constexpr int kTextTitle = 498;
constexpr int kTextDeleteFailed = 429;
constexpr int kTextTimeout = 436;
constexpr int kTextWait = 508;
constexpr int kTextPress = 509;
constexpr int kTextRemoving = 511;
constexpr int kTextDevice = 512;
constexpr int kTextDeleted = 513;

}  // namespace

ZWaveRemoveDevice* ZWaveRemoveDevice::create(const cocos2d::Size& size, int addr, uint32_t home) {
  auto* view = new (std::nothrow) ZWaveRemoveDevice();
  // Until autorelease runs the view belongs to this function, so a failed init is deleted here;
  // afterwards the caller must add or retain it before the pool drains.
  if (view && view->initWithController(size, addr, home)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

ZWaveRemoveDevice::~ZWaveRemoveDevice() {
  // onExit has normally removed the page already; this covers destruction while still registered,
  // which would leave the manager with a dangling pointer.
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool ZWaveRemoveDevice::initWithController(const cocos2d::Size& size, int addr, uint32_t home) {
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

void ZWaveRemoveDevice::onEnter() {
  BaseLayout::onEnter();
  // Registered before the request goes out, so the page is already listening when the reply comes.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  awaitingStart = GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_REMOVE_NODE, FRAME_CMD_REQ, "{}",
                                                    GatewayFrame::kModeAes, addrId);
  if (awaitingStart) {
    LoadingLayer::show(false, true, kOverlaySeconds);
  } else {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  }
}

// However the screen is left (back, the side menu, a new session), a hub
// still in exclusion mode is told to stop; a stop to an idle hub is harmless.
void ZWaveRemoveDevice::onExit() {
  if (isScheduled(kTimeoutKey)) unschedule(kTimeoutKey);
  stopExclusion();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void ZWaveRemoveDevice::stopExclusion() {
  if (finished) return;
  // Set before sending, whatever the send returns, so onBack followed by onExit sends one stop,
  // not two.
  finished = true;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_STOP_COMMAND, FRAME_CMD_REQ, "{}", GatewayFrame::kModeAes, addrId);
}

void ZWaveRemoveDevice::onBack(cocos2d::Ref*) {
  stopExclusion();
  returnToMenu();
}

void ZWaveRemoveDevice::returnToMenu() {
  // The ids are handed on so that the new menu serves the same controller; if it can't be created,
  // this page stays.
  ZWaveControllerSettings* menu =
      ZWaveControllerSettings::create(cocos2d::Director::getInstance()->getVisibleSize(), addrId, homeId);
  if (menu) GlobalMethod::getInstance()->setMainContent(menu, "Controller Settings", "Controller Settings", true);
}

void ZWaveRemoveDevice::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// Replies and reports count from the server or from this controller's hub.
void ZWaveRemoveDevice::onServerEvent(EventCustonServerFrame* frame) {
  if (!frame) return;
  int sender = frame->getSender();
  if (sender != GatewayFrame::kServerAddrId && sender != addrId) return;
  if (frame->getCmd() == FRAME_CMD_ZWAVE_REMOVE_NODE && frame->getType() == FRAME_CMD_RES) {
    // Drops a second or unrequested start reply, which would otherwise throw the page back to step
    // 2.
    if (!awaitingStart) return;
    awaitingStart = false;
    LoadingLayer::hide();
    if (jsonfields::isStatusOk(stringToJson(frame->getBody()))) {
      showStep(2);
    } else {
      // The start was refused, so onExit has no exclusion to stop.
      finished = true;
      PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
    }
    return;
  }
  if (frame->getCmd() != FRAME_CMD_ZWAVE_REPORT || frame->getType() != FRAME_CMD_REQ) return;
  Json::Value body = stringToJson(frame->getBody());
  int type = zwjson::i32(body, "type");
  // The progress body names its controller and is checked here; a deletion is checked in onDeleted
  // through the stored device.
  if (type == kZWaveEventControllerProgress && zwjson::i32(body, "addrId") == addrId) {
    onProgress(jsonfields::member(body, "data"));
  } else if (type == kZWaveEventDeviceDeleted) {
    onDeleted(body);
  }
}

void ZWaveRemoveDevice::onProgress(const Json::Value& data) {
  if (zwjson::i32(data, "command") != kCommandRemoveNode) return;
  // Command and state are separate fields whose codes overlap: command 4 with state 4 leads to
  // step 3, command 4 with state 7 to step 5, and a state other than 4, 7 or 8 changes nothing.
  int state = zwjson::i32(data, "commandStata");
  if (state == kStateWaiting) {
    showStep(3);
  } else if (state == kStateDone) {
    showStep(5);
  } else if (state == kStateFailed) {
    // The hub gave up: a failure, not a removal. It is out of exclusion
    // mode already; the stop makes sure.
    showStep(0);
    stopExclusion();
    // showStep(0) has just made a new label with an empty line, so status is valid here.
    status->setString(getLangString(kTextDeleteFailed));
    PopListView::showMessage(getLangString(kTextDeleteFailed), "", nullptr);
  }
}

// Only the removal this screen started: in its waiting steps, and about a
// device of this controller when the store knows the device.
void ZWaveRemoveDevice::onDeleted(const Json::Value& body) {
  // Step 3 is accepted too, so a deletion that arrives without the done report still completes the
  // page.
  if (step != 3 && step != 5) return;
  int32_t deviceId = 0;
  if (!zwjson::readI32(jsonfields::member(body, "deviceId"), &deviceId)) return;
  ZWaveData* store = ZWaveData::getInstance();
  ZWaveDevice device = store->getDevice(deviceId);
  // An id of 0 means the store has no such device, and the report is then accepted. With addrId 5,
  // a stored device whose addr_id is 7 is ignored.
  if (device.id != 0 && device.addr_id != addrId) return;
  store->removeDevice(deviceId);
  // Set before the popup, so leaving through showMain sends no stop.
  finished = true;
  if (isScheduled(kTimeoutKey)) unschedule(kTimeoutKey);
  stopSpinner();
  std::string text =
      getLangString(kTextDevice) + "(" + zwjson::text(body, "name") + ")" + getLangString(kTextDeleted);
  PopListView::showMessage(text, "", [](cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); });
}

std::string ZWaveRemoveDevice::statusText() const { return status ? status->getString() : ""; }

bool ZWaveRemoveDevice::isSpinning() const { return spinner && spinner->getNumberOfRunningActions() > 0; }

void ZWaveRemoveDevice::stopSpinner() {
  if (spinner) spinner->stopAllActions();
}

void ZWaveRemoveDevice::showStep(int next) {
  // The page and its spinner are rebuilt: nothing may point into the old one.
  if (isScheduled(kTimeoutKey)) unschedule(kTimeoutKey);
  spinner = nullptr;
  listView->removeAllItems();
  step = next;
  float w = listView->getContentSize().width;
  const cocos2d::Size size = getContentSize();
  if (step == 5) {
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
    spinner = turning;
    box->addChild(holder);
    box->addChild(UITemplateLayout::createSpacer(cocos2d::Size(size.width, size.height * 0.15f)));
    UITemplateLayout::stackChildren(box);
    listView->pushBackCustomItem(box);
    // A repeated done report comes through here again and starts the 30 seconds afresh.
    scheduleOnce([this](float) { onTimeout(); }, kDeleteTimeout, kTimeoutKey);
  }
  auto* row = cocos2d::ui::Layout::create();
  row->setContentSize(cocos2d::Size(w, 100));
  std::string line;
  if (step == 2) line = getLangString(kTextWait);
  if (step == 3) line = getLangString(kTextPress);
  if (step == 5) line = getLangString(kTextRemoving);
  status = cocos2d::ui::Text::create(line, uiFontName, 30);
  status->setName("status");
  // Keeps the label at the size set below rather than the text's own, so long lines wrap: with w
  // at 1000 it is 800 wide and starts at x 100.
  status->ignoreContentAdaptWithSize(false);
  status->setContentSize(cocos2d::Size(w * 0.8f, 100));
  status->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  status->setPosition(cocos2d::Vec2(w * 0.1f, 50));
  status->setColor(whiteColor3);
  row->addChild(status);
  listView->pushBackCustomItem(row);
  listView->refreshView();
}

void ZWaveRemoveDevice::onTimeout() {
  // The step stays 5 and finished stays false, so a late deletion report is still handled and
  // leaving still sends the stop.
  stopSpinner();
  PopListView::showMessage(getLangString(kTextTimeout), "", nullptr);
}
