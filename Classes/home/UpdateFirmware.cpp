/*
 * Shows a waiting screen for one camera and turns the first decisive answer, or ten minutes of
 * silence, into a message. initWithCamera draws the column and arms the wait. The listener and the
 * timer run only between onEnter and onExit, so frames are heard only while the screen is on
 * stage. onEvent sorts the server's word from the camera's and ends in succeed or fail, while
 * onAnswerTimeout ends the wait by itself. The pending flag of the wait is the shared state: once
 * it is down, later frames and a late timer do nothing.
 */
#include "home/UpdateFirmware.h"

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "home/HomeScreens.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextFirmwareTitle = 368;
constexpr int kTextTitleFallback = 365;  // "Update Firmware"
constexpr int kTextWarning = 370;
constexpr int kTextDeviceOffline = 378;
constexpr int kTextSuccess = 385;
constexpr int kTextFailed = 386;
constexpr int kSpinnerTag = 10;
constexpr const char* kTimeoutKey = "UpdateFirmware::timeout";

}  // namespace

UpdateFirmware* UpdateFirmware::create(const cocos2d::Size& viewSize, const CameraInfo& camera) {
  auto* screen = new (std::nothrow) UpdateFirmware();
  if (screen && screen->initWithCamera(viewSize, camera)) {
    screen->autorelease();
    return screen;
  }
  delete screen;
  return nullptr;
}

UpdateFirmware::~UpdateFirmware() { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

std::string UpdateFirmware::title() {
  std::string text = getLangString(kTextFirmwareTitle);
  return text.empty() ? getLangString(kTextTitleFallback) : text;
}

bool UpdateFirmware::initWithCamera(const cocos2d::Size& size, const CameraInfo& record) {
  if (!BaseLayout::init()) return false;
  viewSize = size;
  camera = record;
  setContentSize(size);
  setName("UpdateFirmware");
  // In viewer mode no picture is laid down; in the other modes it goes to z-order -1, behind the
  // column and the top bar.
  if (AccountData::getInstance()->getMode() != kModeViewer) {
    auto* background = cocos2d::ui::ImageView::create(backgroundImage);
    background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
    addChild(background, -1);
  }
  topBar = TopBar::createWithTitle(title());
  topBar->setPosition(cocos2d::Vec2(0, size.height - topBarHeight - statusBarHeight));
  addChild(topBar, 100);
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref* sender) { onBack(sender); });
  topBar->setLeftButton(back);
  buildSpinner();
  // Armed here and not in onEnter, so coming back to the screen cannot revive a wait that has
  // already ended.
  wait.expect(camera.addr_id, DeviceCommand::kFirmware);
  return true;
}

void UpdateFirmware::buildSpinner() {
  topBar->setTitle(title());
  cocos2d::ui::Layout* column = createWaitColumn(viewSize, getLangString(kTextWarning));
  column->setName("column");
  // The y position needs the column's final height, which createWaitColumn has settled by stacking
  // before it returns.
  column->setPosition(cocos2d::Vec2(0, viewSize.height - column->getContentSize().height));
  addChild(column);
}

cocos2d::ui::Layout* UpdateFirmware::createWaitColumn(const cocos2d::Size& viewSize, const std::string& warningText) {
  float w = viewSize.width, h = viewSize.height;
  auto* column = cocos2d::ui::Layout::create();
  column->setContentSize(cocos2d::Size(w, 0));
  // Each of the two spacers takes 15% of the view height: 150 in a view 1000 high.
  column->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, 0.15f * h)));
  auto* picture = cocos2d::ui::ImageView::create("camera_loading.png");
  picture->setName("camera_loading");
  picture->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  picture->setPosition(cocos2d::Vec2(w / 2, 0));
  column->addChild(picture);
  column->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, 0.15f * h)));
  UITemplateLayout* warning = UITemplateLayout::create();
  warning->initSmallTextRow(cocos2d::Size(w, 100), warningText, 24);
  warning->setName("warning");
  column->addChild(warning);

  auto* spinner = cocos2d::ui::ImageView::create("camera_loading_imperfect.png");
  spinner->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  cocos2d::Size pictureSize = picture->getContentSize();
  // The spinner is a child of the picture, so its place is in the picture's own coordinates: (100,
  // 50) for a picture of 200 by 100. It also stays out of the column's stacking.
  spinner->setPosition(cocos2d::Vec2(pictureSize.width / 2, pictureSize.height / 2));
  picture->addChild(spinner, 10, kSpinnerTag);
  // One full turn a second, for as long as the node lives.
  spinner->runAction(cocos2d::RepeatForever::create(cocos2d::RotateBy::create(1, 360)));
  // Has to follow the last addChild on the column, which starts with height 0.
  UITemplateLayout::stackChildren(column);
  return column;
}

void UpdateFirmware::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // Coming back while the wait is pending starts a fresh 600 seconds, because onExit dropped the
  // earlier timer.
  if (wait.isPending()) scheduleOnce([this](float dt) { onAnswerTimeout(dt); }, kAnswerSeconds, kTimeoutKey);
}

void UpdateFirmware::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  unschedule(kTimeoutKey);
  BaseLayout::onExit();
}

void UpdateFirmware::onBack(cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); }

void UpdateFirmware::onEvent(EventCustonServerFrame* frame) {
  if (!frame || !wait.isPending()) return;
  // Requests and frames of other commands are passed over without touching the wait.
  if (frame->getCmd() != FRAME_CMD_DEVICE_COMMAND || frame->getType() != FRAME_CMD_RES) return;
  // The server answers for a camera it cannot reach.
  if (frame->getSender() == GatewayFrame::kServerAddrId) {
    DeviceCommand::Reply reply;
    // Only a status other than done ends the wait here. A done from the server, or a body that
    // does not parse, leaves the camera's own answer to be awaited.
    if (DeviceCommand::parseReply(frame->getBody(), &reply) && reply.status != DeviceCommand::kDone) {
      // Cleared before fail, so a further frame stops at the check at the top of onEvent.
      wait.clear();
      fail(kTextDeviceOffline);
    }
    return;
  }
  // Only this camera's answer to the update counts; another camera's reply,
  // or this one's to another command, is someone else's.
  DeviceCommand::Reply reply;
  if (!wait.take(frame, &reply)) return;
  if (reply.command == DeviceCommand::kFirmware && reply.status == DeviceCommand::kDone) {
    succeed();
  } else if (reply.command == DeviceCommand::kFirmware && reply.status == DeviceCommand::kFailed) {
    fail(kTextFailed);
  } else {
    // The timer is left alone, so such answers do not extend the ten minutes.
    wait.expect(camera.addr_id, DeviceCommand::kFirmware);  // not the update's answer: keep waiting
  }
}

void UpdateFirmware::succeed() {
  unschedule(kTimeoutKey);
  LoadingLayer::hide();
  PopListView::showMessage(getLangString(kTextSuccess), "", nullptr);
  GlobalMethod::getInstance()->showMain();
}

void UpdateFirmware::fail(int textId) {
  unschedule(kTimeoutKey);
  LoadingLayer::hide();
  // The message's button may be pressed after this screen is gone, so the callback carries its own
  // copy of the record and does not touch the screen.
  CameraInfo record = camera;
  PopListView::showMessage(getLangString(textId), "", [record](cocos2d::Ref*) {
    // Home is the fallback when the settings screen cannot be opened.
    if (!HomeScreens::openCameraSettings(record)) GlobalMethod::getInstance()->showMain();
  });
}

void UpdateFirmware::onAnswerTimeout(float) {
  if (!wait.isPending()) return;
  // With the wait cleared, an answer that arrives after this message is ignored. The screen itself
  // stays until the user leaves it.
  wait.clear();
  // Silence is no success: the camera may still be installing, or be gone.
  PopListView::showMessage(ExtraTexts::get(ExtraTexts::kNoCameraAnswer), "", nullptr);
}
