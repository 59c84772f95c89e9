/*
 * Drives a hub mode from start to stop for a derived page. onEnter sends the start command, its
 * reply goes to onStartReply, and other accepted frames go to the derived onHubFrame. The derived
 * class draws its steps with clearPage, appendStatusRow and appendSpinner, and has one watchdog to
 * arm. Back and exit both go through stopHubMode, where the finished flag keeps the stop from
 * being sent twice.
 */
#include "zwave/screens/ZWaveHubModeScreen.h"

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/PageFrame.h"
#include "ui/texts/LanguageManager.h"
#include "zwave/screens/ZWaveControllerSettings.h"
#include "zwave/store/ZWaveText.h"

// Only the pointer of the key is kept, so the string has to outlive the page; a literal does.
ZWaveHubModeScreen::ZWaveHubModeScreen(uint8_t command, const char* key) : startCommand(command), timeoutKey(key) {}

ZWaveHubModeScreen::~ZWaveHubModeScreen() {
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// Meant to be called from the derived class's own init. It stores the hub address that onEnter
// sends to, and draws no step.
bool ZWaveHubModeScreen::initHubMode(const cocos2d::Size& size, int addr, uint32_t home, const char* viewName,
                                     const std::string& title) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  addrId = addr;
  homeId = home;
  setName(viewName);
  setContentSize(size);
  setTouchEnabled(true);
  topBar = PageFrame::addTitleBar(this, size, title);
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  listView = PageFrame::addList(this, size);
  return true;
}

void ZWaveHubModeScreen::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // If the send fails the flag stays false and a late reply is ignored. finished is not touched,
  // so leaving the page still sends a stop.
  awaitingStart =
      GatewayLinkPort::get()->sendFrame(startCommand, FRAME_CMD_REQ, "{}", GatewayFrame::kModeAes, addrId);
  if (awaitingStart) {
    LoadingLayer::show(false, true, kOverlaySeconds);
  } else {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  }
}

// However the page is left (back, the side menu, a new session), a hub that
// may still be in the mode is told to stop, so that it does not stay open to
// any device nearby; a stop to an idle hub is harmless.
void ZWaveHubModeScreen::onExit() {
  // The watchdog goes first, so that onTimeout cannot run for a page that has been left.
  cancelTimeout();
  stopHubMode();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void ZWaveHubModeScreen::stopHubMode() {
  if (finished) return;
  // Set whether or not the send succeeds, so a second call does nothing.
  finished = true;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_STOP_COMMAND, FRAME_CMD_REQ, "{}", GatewayFrame::kModeAes, addrId);
}

void ZWaveHubModeScreen::onBack(cocos2d::Ref*) {
  stopHubMode();
  returnToMenu();
}

void ZWaveHubModeScreen::returnToMenu() { ZWaveControllerSettings::open(addrId, homeId); }

void ZWaveHubModeScreen::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// Replies and reports count from the server or from this controller's hub;
// the gateway relays frames between any two address ids of the account.
void ZWaveHubModeScreen::onServerEvent(EventCustonServerFrame* frame) {
  if (!frame) return;
  int sender = frame->getSender();
  if (sender != GatewayFrame::kServerAddrId && sender != addrId) return;
  // Only a response to the start command is taken here, and a repeated one is dropped. A frame
  // with the same command but another type goes on to onHubFrame.
  if (frame->getCmd() == startCommand && frame->getType() == FRAME_CMD_RES) {
    if (!awaitingStart) return;
    awaitingStart = false;
    LoadingLayer::hide();
    onStartReply(jsonfields::isStatusOk(stringToJson(frame->getBody())));
    return;
  }
  onHubFrame(frame);
}

void ZWaveHubModeScreen::onStartReply(bool ok) {
  if (ok) {
    showStep(2);
  } else {
    PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
  }
}

std::string ZWaveHubModeScreen::statusText() const { return status ? status->getString() : ""; }

// A stopped wheel stays on the page with no running actions, so the actions are counted rather
// than the node tested.
bool ZWaveHubModeScreen::isSpinning() const { return spinner && spinner->getNumberOfRunningActions() > 0; }

void ZWaveHubModeScreen::stopSpinner() {
  if (spinner) spinner->stopAllActions();
}

void ZWaveHubModeScreen::cancelTimeout() {
  if (isScheduled(timeoutKey)) unschedule(timeoutKey);
}

// Arming again restarts the full time: 60 seconds armed at 0 and again at 40 fire once, at 100.
void ZWaveHubModeScreen::armTimeout(float seconds) {
  cancelTimeout();
  scheduleOnce([this](float) { onTimeout(); }, seconds, timeoutKey);
}

void ZWaveHubModeScreen::clearPage(int nextStep) {
  cancelTimeout();
  // The list owns these nodes and removing its items can free them, so both pointers are cleared
  // first. Anything a step shows has to be appended after this call.
  spinner = nullptr;
  status = nullptr;
  listView->removeAllItems();
  step = nextStep;
}

void ZWaveHubModeScreen::appendStatusRow(const std::string& line) {
  float w = listView->getContentSize().width;
  auto* row = cocos2d::ui::Layout::create();
  row->setContentSize(cocos2d::Size(w, 100));
  status = cocos2d::ui::Text::create(line, uiFontName, 30);
  status->setName("status");
  // Keeps the size set below instead of shrinking to the text, so a long line can wrap inside the
  // box. For a width of 600 the box is 480 wide and runs from 60 to 540.
  status->ignoreContentAdaptWithSize(false);
  status->setContentSize(cocos2d::Size(w * 0.8f, 100));
  status->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  status->setPosition(cocos2d::Vec2(w * 0.1f, 50));
  status->setColor(whiteColor3);
  row->addChild(status);
  listView->pushBackCustomItem(row);
  listView->refreshView();
}

// Does not set the spinner field itself: the caller has to store the result there, or isSpinning
// and stopSpinner will not see the wheel.
cocos2d::Node* ZWaveHubModeScreen::appendSpinner() {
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
  // Child positions count from the parent's lower left corner whatever its anchor, so half the
  // width and height is the wheel's centre. The image makes one full turn per second there.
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
