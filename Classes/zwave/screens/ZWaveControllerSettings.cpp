/*
 * Runs one controller's settings as a sequence of pages in a single list view: it waits for the
 * server's check of the hub, shows the menu, and for a reset goes through password and countdown.
 * Requests set a flag when the send succeeds, and a reply is taken only while its flag is set. A
 * reset keeps a fixed order: the user's confirmation, the server's password check, the command to
 * the hub, the countdown. page_ records which page is up, and handlers test it because replies and
 * dialogs can outlive the page that started them.
 */
#include "zwave/screens/ZWaveControllerSettings.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/TopBar.h"
#include "zwave/screens/ZWaveControllerList.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveText.h"

namespace {

// The clock of the password check's wait before a reset (AwaitedReply::cover).
constexpr const char* kVerdictWaitKey = "ZWaveControllerSettings::verdict";
constexpr int kTextAdd = 500;
constexpr int kTextRemove = 501;
constexpr int kTextUpdate = 502;
constexpr int kTextReset = 503;
constexpr int kTextUpdateFailed = 514;
constexpr int kTextUpdateDone = 515;
constexpr int kTextBadPassword = 516;
constexpr int kTextResetButton = 563;
constexpr int kTextPasswordHint = 576;
constexpr int kTextResetWarning = 643;
constexpr int kTextSucceeded = 433;
constexpr float kControllerRowHeight = 100;

// One set of screen factories shared by all instances, built on first use and replaced as a whole
// by setScreens.
ZWaveControllerSettings::Screens& screens() {
  static ZWaveControllerSettings::Screens s;
  return s;
}

void message(int id) { PopListView::showMessage(getLangString(id), "", nullptr); }

}  // namespace

void ZWaveControllerSettings::setScreens(Screens s) { screens() = std::move(s); }

ZWaveControllerSettings* ZWaveControllerSettings::create(const cocos2d::Size& size, int addr, uint32_t home) {
  auto* view = new (std::nothrow) ZWaveControllerSettings();
  if (view && view->initWithController(size, addr, home)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

bool ZWaveControllerSettings::open(int addr, uint32_t home) {
  ZWaveControllerSettings* view = create(cocos2d::Director::getInstance()->getVisibleSize(), addr, home);
  if (!view) return false;
  GlobalMethod::getInstance()->setMainContent(view, kViewName, kViewName, true);
  return true;
}

ZWaveControllerSettings::~ZWaveControllerSettings() {
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool ZWaveControllerSettings::initWithController(const cocos2d::Size& size, int addr, uint32_t home) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  addrId = addr;
  homeId = home;
  setName(kViewName);
  setContentSize(size);
  setTouchEnabled(true);
  topBar = PageFrame::addTitleBar(this, size, getLangString(zwavetext::kHubTitle));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  listView = PageFrame::addList(this, size);
  return true;
}

// Tells the user about a failed send itself, so callers only turn the result into their waiting
// flag and need no message of their own.
bool ZWaveControllerSettings::sendToServer(uint8_t cmd, const std::string& body) {
  bool sent = GatewayLinkPort::get()->sendFrame(cmd, FRAME_CMD_REQ, body, GatewayFrame::kModeAes,
                                                GatewayFrame::kServerAddrId);
  if (!sent) message(zwavetext::kCannotConnect);
  return sent;
}

bool ZWaveControllerSettings::sendToHub(uint8_t cmd) {
  bool sent = GatewayLinkPort::get()->sendFrame(cmd, FRAME_CMD_REQ, "{}", GatewayFrame::kModeAes, addrId);
  if (!sent) message(zwavetext::kCannotConnect);
  return sent;
}

void ZWaveControllerSettings::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  Json::Value body;
  // Sent as an unsigned number: an addrId of -2 goes out as 4294967294, not as a negative value.
  body["addrId"] = static_cast<Json::UInt>(static_cast<uint32_t>(addrId));
  // On the first entry the list is still empty; the menu is built when the reply to this check
  // reports an ok status.
  awaitingCheck = sendToServer(FRAME_CMD_DEVICE_CHECK, jsonToString(body));
  if (awaitingCheck) LoadingLayer::show(false, true, kOverlaySeconds);
}

void ZWaveControllerSettings::onExit() {
  // The tick calls showMain, which must not happen once the user has left for another page.
  stopCountdown();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void ZWaveControllerSettings::onBack(cocos2d::Ref*) {
  ZWaveControllerList* list = ZWaveControllerList::create(cocos2d::Director::getInstance()->getVisibleSize());
  if (list) GlobalMethod::getInstance()->setMainContent(list, "Controller List", "Controller List", true);
}

void ZWaveControllerSettings::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// Replies count from the server, or (hub commands) from this controller's hub.
void ZWaveControllerSettings::onServerEvent(EventCustonServerFrame* frame) {
  // Tested before the type filter below, so a link error counts whatever frame type it carries.
  if (frame && frame->getCmd() == FRAME_CMD_NET_ERROR && frame->getSender() == GatewayFrame::kServerAddrId) {
    // The link failed: the password's verdict will not come.
    if (resetPending) endVerdictWait();
    return;
  }
  if (!frame || frame->getType() != FRAME_CMD_RES) return;
  int sender = frame->getSender();
  bool fromServer = sender == GatewayFrame::kServerAddrId;
  // With addrId 12, a reply from 12 or from the server counts as fromHub, while one from 13 passes
  // neither test. The device check and the password verdict accept the server alone.
  bool fromHub = fromServer || sender == addrId;
  std::string body = frame->getBody();
  switch (frame->getCmd()) {
    case FRAME_CMD_DEVICE_CHECK:
      if (!fromServer || !awaitingCheck || page_ != Page::Waiting) return;
      awaitingCheck = false;
      LoadingLayer::hide();
      if (jsonfields::isStatusOk(stringToJson(body))) {
        showMenu();
      } else {
        message(zwavetext::kOffline);
      }
      return;
    case FRAME_CMD_USER_VERIFY_PASSWORD:
      if (fromServer) onPasswordVerdict(body);
      return;
    case FRAME_CMD_ZWAVE_RESET:
      if (fromHub) onResetReply(body);
      return;
    case FRAME_CMD_ZWAVE_UPDATE_NETWORK:
      // The flag is cleared on the first accepted reply, so a second one, say from the server
      // after the hub's, shows no second message. Discovery below works the same way.
      if (!fromHub || !awaitingUpdate) return;
      awaitingUpdate = false;
      LoadingLayer::hide();
      message(jsonfields::isStatusOk(stringToJson(body)) ? kTextUpdateDone : kTextUpdateFailed);
      return;
    case FRAME_CMD_ZWAVE_DISCOVERY:
      if (!fromHub || !awaitingDiscovery) return;
      awaitingDiscovery = false;
      LoadingLayer::hide();
      message(jsonfields::isStatusOk(stringToJson(body)) ? kTextSucceeded : zwavetext::kOffline);
      return;
    default:
      return;
  }
}

void ZWaveControllerSettings::showMenu() {
  listView->removeAllItems();
  page_ = Page::Menu;
  struct Row {
    const char* name;
    std::string title;
  } rows[] = {{"add", getLangString(kTextAdd)},
              {"remove", getLangString(kTextRemove)},
              {"update", getLangString(kTextUpdate)},
              {"Discovery", "Discovery"},
              {"reset", getLangString(kTextReset)}};
  float w = getContentSize().width;
  for (const Row& r : rows) {
    UIEditCellButton* row =
        UIEditCellButton::createStyle3(cocos2d::Size(w, kControllerRowHeight), r.title, "", nullptr, false);
    if (!row) continue;
    row->setName(r.name);
    // Copied into the callback, because rows is a local array that is gone when a click comes. The
    // names must match the strings tested in onRowClicked, including the capital D of Discovery.
    std::string name = r.name;
    row->setClickCallback([this, name](cocos2d::Ref*) { onRowClicked(name); });
    listView->pushBackCustomItem(row);
  }
  listView->refreshView();
}

void ZWaveControllerSettings::onRowClicked(const std::string& name) {
  cocos2d::Size size = cocos2d::Director::getInstance()->getVisibleSize();
  if (name == "add" || name == "remove") {
    auto& make = name == "add" ? screens().add : screens().remove;
    // An unset factory, or one that returns null, leaves the menu in place.
    cocos2d::ui::Layout* screen = make ? make(size, addrId, homeId) : nullptr;
    std::string view = name == "add" ? "ZWaveAddDevice" : "ZWaveRemoveDevice";
    if (screen) GlobalMethod::getInstance()->setMainContent(screen, view, view, true);
  } else if (name == "update") {
    // The overlay goes up only for a command that was sent; otherwise no reply would come to take
    // it down.
    awaitingUpdate = sendToHub(FRAME_CMD_ZWAVE_UPDATE_NETWORK);
    if (awaitingUpdate) LoadingLayer::show(false, true, kOverlaySeconds);
  } else if (name == "Discovery") {
    awaitingDiscovery = sendToHub(FRAME_CMD_ZWAVE_DISCOVERY);
    if (awaitingDiscovery) LoadingLayer::show(false, true, kOverlaySeconds);
  } else if (name == "reset") {
    showPasswordPage();
  }
}

void ZWaveControllerSettings::showPasswordPage() {
  listView->removeAllItems();
  page_ = Page::Password;
  resetPending = false;
  const cocos2d::Size size = getContentSize();
  listView->pushBackCustomItem(UITemplateLayout::createSpacer(cocos2d::Size(size.width, size.height * 0.1f)));
  password = UIEditInfoCellLayout::createField(cocos2d::Size(size.width, 100), getLangString(kTextPasswordHint), "",
                                               "login_input_box.png");
  password->setName("password");
  password->setInputFlag(0);
  listView->pushBackCustomItem(password);
  listView->pushBackCustomItem(UITemplateLayout::createSpacer(cocos2d::Size(size.width, 20)));
  BottomButton* bar = BottomButton::create(cocos2d::Size(size.width, 60), "", getLangString(kTextResetButton), nullptr,
                                           [this](cocos2d::Ref*) { confirmReset(); });
  bar->setName("resetBar");
  listView->pushBackCustomItem(bar);
  listView->refreshView();
}

void ZWaveControllerSettings::confirmReset() {
  if (page_ != Page::Password || !password || password->getText().empty()) return;
  // The check is sent from the box's callback, not from the button. The page may have changed by
  // then, so sendPasswordCheck tests it again.
  holdBox(PopListView::showConfirm(
      getLangString(kTextResetWarning), "", nullptr,
      [this](cocos2d::Ref*, PopListView::ButtonType) { sendPasswordCheck(); }, nullptr));
}

// One check at a time: a second confirm while the verdict is out sends
// nothing, so two quick confirms cannot lead to two resets.
void ZWaveControllerSettings::sendPasswordCheck() {
  if (page_ != Page::Password || resetPending || !password) return;
  Json::Value body;
  body["password"] = password->getText();
  // Stays false when the send fails, so the user can confirm again at once.
  resetPending = sendToServer(FRAME_CMD_USER_VERIFY_PASSWORD, jsonToString(body));
  // Without a verdict the wait ends with the overlay, and Reset asks again.
  if (resetPending) AwaitedReply::cover(this, kVerdictWaitKey, kOverlaySeconds, [this] { resetPending = false; });
}

// Flag, timer and overlay are ended together. A timer left running could clear the flag of a later
// check, whose verdict would then be dropped.
void ZWaveControllerSettings::endVerdictWait() {
  resetPending = false;
  AwaitedReply::endCover(this, kVerdictWaitKey);
  LoadingLayer::hide();
}

void ZWaveControllerSettings::onPasswordVerdict(const std::string& text) {
  if (!resetPending || page_ != Page::Password) return;
  // The wait ends before the verdict is judged, so a refused password leaves the page ready for
  // another try.
  endVerdictWait();
  if (password) password->setText("");
  Json::Value body = stringToJson(text);
  // Both are required: an ok status with isVerified false counts as a bad password, and so does a
  // set isVerified under a failed status.
  if (!jsonfields::isStatusOk(body) || !zwjson::flag(body, "isVerified")) {
    message(kTextBadPassword);
    return;
  }
  // Nothing was sent: the page must not say the controller is resetting.
  if (!sendToHub(FRAME_CMD_ZWAVE_RESET)) return;
  awaitingReset = true;
  showResetPage();
}

void ZWaveControllerSettings::onResetReply(const std::string& text) {
  if (!awaitingReset) return;
  awaitingReset = false;
  LoadingLayer::hide();
  // On success nothing else changes: the countdown page goes on until it runs out or is skipped.
  if (jsonfields::isStatusOk(stringToJson(text))) return;
  // The hub did not reset: no countdown to wait out.
  stopCountdown();
  message(zwavetext::kOffline);
  // Has to follow stopCountdown, since showMenu removes the reset page's items, which the spinner
  // pointer and the tick still refer to.
  showMenu();
}

void ZWaveControllerSettings::showResetPage() {
  listView->removeAllItems();
  page_ = Page::Reset;
  // The field went with the list's items above, so the pointer is dropped before anything can use
  // it.
  password = nullptr;
  const cocos2d::Size size = getContentSize();
  float w = size.width;
  auto* box = UITemplateLayout::create();
  box->setName("resetPage");
  box->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, size.height * 0.15f)));
  auto* holder = cocos2d::ui::Layout::create();
  auto* wheel = cocos2d::ui::ImageView::create("camera_loading.png");
  holder->setContentSize(cocos2d::Size(w, wheel->getContentSize().height));
  wheel->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  wheel->setPosition(cocos2d::Vec2(w / 2, 0));
  holder->addChild(wheel);
  auto* turning = cocos2d::ui::ImageView::create("camera_loading_imperfect.png");
  cocos2d::Size ws = wheel->getContentSize();
  turning->setPosition(cocos2d::Vec2(ws.width / 2, ws.height / 2));
  turning->runAction(cocos2d::RepeatForever::create(cocos2d::RotateBy::create(1.0f, 360)));
  wheel->addChild(turning, 10, 10);
  spinner = turning;
  secondsLeft = kResetSeconds;
  countdownText = cocos2d::ui::Text::create(std::to_string(secondsLeft), uiFontName, uiFontSize - 4);
  countdownText->setName("TimeOutText");
  countdownText->setPosition(cocos2d::Vec2(ws.width / 2, ws.height / 2));
  // A child of the still wheel, not of the turning image, so the digits stay upright; order 11
  // puts them above that image at 10.
  wheel->addChild(countdownText, 11);
  box->addChild(holder);
  auto* note = UITemplateLayout::create();
  note->initSmallTextRow(cocos2d::Size(w, 200), "Zwave Controller is resetting.\nYou can choose to wait or skip.\n\n", 0);
  note->setTextFontSize(static_cast<int>(uiSmallFontSize + 2));
  box->addChild(note);
  auto* skipHolder = cocos2d::ui::Layout::create();
  skipHolder->setContentSize(cocos2d::Size(w, 80));
  auto* skip = cocos2d::ui::Button::create("buttonbg.png");
  skip->setScale9Enabled(true);
  skip->setContentSize(cocos2d::Size(200, 80));
  skip->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  skip->setPosition(cocos2d::Vec2(w / 2, 0));
  skip->setTitleText("skip");
  skip->setTitleColor(cocos2d::Color3B::WHITE);
  skip->setTitleFontName(uiFontName);
  skip->setTitleFontSize(uiFontSize);
  skip->setName("NextButton");
  skip->addClickEventListener([this](cocos2d::Ref*) { onSkip(); });
  skipHolder->addChild(skip);
  box->addChild(skipHolder);
  box->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, size.height * 0.15f)));
  // Done once the box has all its children, so that each takes part in the stacking. The spacers
  // at top and bottom take 0.15 of the height each, which is 192 on a page 1280 high.
  UITemplateLayout::stackChildren(box);
  listView->pushBackCustomItem(box);
  listView->refreshView();
  schedule([this](float) { onCountdownTick(); }, 1.0f, kCountdownKey);
}

// May be called in any state and more than once: onSkip stops the clock and a later onExit finds
// nothing left to stop. spinner is nulled because the image belongs to the page and can be removed
// after this.
void ZWaveControllerSettings::stopCountdown() {
  if (isScheduled(kCountdownKey)) unschedule(kCountdownKey);
  if (spinner) spinner->stopAllActions();
  spinner = nullptr;
}

// From a secondsLeft of 3 the ticks show 2, 1 and 0, and the third one stops the clock and opens
// the main page. The hub's reply is not needed for that, so the page ends even when none comes.
void ZWaveControllerSettings::onCountdownTick() {
  --secondsLeft;
  if (countdownText) countdownText->setString(std::to_string(secondsLeft));
  if (secondsLeft > 0) return;
  stopCountdown();
  GlobalMethod::getInstance()->showMain();
}

// Only the page is left: nothing is sent to the hub, so the reset it was told to do is not called
// off.
void ZWaveControllerSettings::onSkip() {
  stopCountdown();
  GlobalMethod::getInstance()->showMain();
}
