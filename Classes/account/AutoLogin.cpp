#include "account/AutoLogin.h"

#include <ctime>

#include "account/AccountTextIds.h"
#include "account/ChangeMode.h"
#include "account/LoginCompletion.h"
#include "account/LoginScene.h"
#include "account/RelativePlace.h"
#include "core/base/AppValues.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::member;
using GatewayFrame::kModeRsa;
using GatewayFrame::kServerAddrId;

namespace {

constexpr int kCodeSessionRefused = 102;
constexpr int kOverlaySeconds = 120;  // the watchdogs end the wait long before

constexpr const char* kShowKey = "show";
constexpr const char* kLoginKey = "login";
constexpr const char* kNetKey = "net";

std::function<int64_t()>& clockFn() {
  static std::function<int64_t()> fn;
  return fn;
}

}  // namespace

void AutoLogin::setClock(std::function<int64_t()> nowSeconds) { clockFn() = std::move(nowSeconds); }

int64_t AutoLogin::now() {
  const auto& fn = clockFn();
  return fn ? fn() : static_cast<int64_t>(time(nullptr));
}

cocos2d::Scene* AutoLogin::createScene(int mode, int userId, const std::string& token) {
  AutoLogin* layer = create();
  if (!layer) return nullptr;
  layer->mode = mode;
  layer->userId = userId;
  layer->token = token;
  layer->buildView(cocos2d::Size(screenWidth, screenHeight));
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(layer);
  return scene;
}

bool AutoLogin::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  setName("AutoLogin");
  mode = 0;
  userId = 0;
  startTime = 0;
  token.clear();
  return true;
}

void AutoLogin::buildView(const cocos2d::Size& size) {
  setLayoutType(Type::RELATIVE);
  setContentSize(size);
  const float s = heightScale;

  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  placeRelative(background, RelativeAlign::CENTER_IN_PARENT, cocos2d::ui::Margin());
  addChild(background);

  auto* logo = cocos2d::ui::ImageView::create("logoLong-iphone.png");
  logo->setName("logo");
  placeRelative(logo, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL, cocos2d::ui::Margin(0, 250 * s, 0, 0));
  addChild(logo);

  loadingText = cocos2d::ui::Text::create(getLangString(kTextLoading), uiFontName, uiFontSize);
  loadingText->setName("loading");
  loadingText->setTextColor(whiteColor4);
  placeRelative(loadingText, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL,
                cocos2d::ui::Margin(0, designSize.height * 0.5f + 80, 0, 0));
  addChild(loadingText);

  tryAgainButton = cocos2d::ui::Button::create("Login_Submit_button.png");
  tryAgainButton->setName("tryAgain");
  tryAgainButton->setTitleText(getLangString(kTextTryAgain));
  tryAgainButton->setTitleFontName(uiFontName);
  tryAgainButton->setTitleFontSize(32);
  placeRelative(tryAgainButton, RelativeAlign::PARENT_RIGHT_BOTTOM, cocos2d::ui::Margin(0, 0, 100, 190 * s));
  tryAgainButton->addClickEventListener([this](cocos2d::Ref* sender) { onTryAgain(sender); });
  tryAgainButton->setEnabled(false);
  tryAgainButton->setVisible(false);
  addChild(tryAgainButton);
  requestDoLayout();
}

void AutoLogin::onEnter() {
  cocos2d::ui::Layout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  if (mode == kModeSignedOut || userId == 0 || token.empty()) {
    cocos2d::Scene* choice = ChangeMode::createScene();
    cocos2d::Director::getInstance()->replaceScene(choice ? choice : LoginScene::createScene());
    return;
  }
  scheduleOnce([this](float) { startLogin(true); }, 0.01f, kShowKey);
}

void AutoLogin::onExit() {
  cocos2d::ui::Layout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void AutoLogin::showWaiting() {
  LoadingLayer::show(true, false, kOverlaySeconds);
  if (loadingText) loadingText->setVisible(true);
  if (tryAgainButton) {
    tryAgainButton->setVisible(false);
    tryAgainButton->setEnabled(false);
  }
}

void AutoLogin::offerRetry() {
  LoadingLayer::hide();
  if (loadingText) loadingText->setVisible(false);
  if (tryAgainButton) {
    tryAgainButton->setVisible(true);
    tryAgainButton->setEnabled(true);
  }
}

void AutoLogin::offerRetryWithMessage() {
  offerRetry();
  oops_.hold(PopListView::showMessage(getLangString(kTextOops), "", nullptr));
  retryOffered_ = true;
}

void AutoLogin::startLogin(bool showIfDown) {
  if (GatewayLinkPort::get()->getConnectState() == 1) return beginAttempt();
  if (showIfDown) {
    showWaiting();
    startTime = now();
    retryOffered_ = false;
  } else {
    offerRetry();
    retryOffered_ = true;
  }
  schedule([this](float dt) { checkNetwork(dt); }, kNetKey);
}

// One sign-in under way at a time: the lookup on the default server, or the
// relogin on the account's server; its reply or its watchdog ends it.
void AutoLogin::beginAttempt() {
  if (isScheduled(kLoginKey)) return;
  awaitReply();
  ServerChangeMgr* queue = ServerChangeMgr::getInstance();
  // What an earlier try queued and never sent (the link went down under it)
  // would go out beside this one once the link is back.
  queue->removeRequests(FRAME_CMD_SERVER_LOOKUP);
  queue->removeRequests(FRAME_CMD_USER_RELOGIN);
  // Off the default server the try sends its own relogin: the one the
  // request queue made for the saved session at start lives 60 s, so a link
  // that was down for longer let it expire unsent.
  if (!queue->isOnDefaultServer()) return sendRelogin();
  Json::Value body;
  body["publicKey"] = getUserDefaultString("publicKey");
  body["userId"] = userId;
  body["token"] = token;
  queue->addRequest(FRAME_CMD_SERVER_LOOKUP, 0, jsonToString(body), kModeRsa, kServerAddrId);
  triedConnection_ = kNoConnection;
}

// The waiting screen and the 30 s reply watchdog of a try. A reply that
// leads on (lookup, moved account) keeps the window of the try under way;
// one that comes after its try gave up opens a new window, so no relogin
// ever goes out without a watchdog that ends it.
void AutoLogin::awaitReply() {
  if (isScheduled(kLoginKey)) return;
  unschedule(kNetKey);
  oops_.close();
  showWaiting();
  startTime = now();
  schedule([this](float dt) { checkLoginTimeout(dt); }, kLoginKey);
}

// Scheduled whenever no try is under way, and kept after the 15 s give-up:
// an unattended hub or camera PC started while the service is out of reach
// must sign in once the link connects, not wait for a tap.
void AutoLogin::checkNetwork(float) {
  GatewayLinkPort* link = GatewayLinkPort::get();
  if (link->getConnectState() != 1) {
    // Whatever the link connects next, no try has used.
    triedConnection_ = kNoConnection;
    if (retryOffered_ || now() - startTime <= kLinkWaitSeconds) return;
    offerRetryWithMessage();
    return;
  }
  // The connection a try came to nothing on gets no second one by itself:
  // Try Again, or the link's next connection, starts it.
  if (link->connectionCount() == triedConnection_) return;
  if (retryOffered_) cocos2d::log("automatic login: the gateway link is up again; signing in");
  LoadingLayer::hide();
  startLogin(false);
}

void AutoLogin::checkLoginTimeout(float) {
  GatewayLinkPort* link = GatewayLinkPort::get();
  const bool up = link->getConnectState() == 1;
  // The connection the try's request goes out on: the first one seen up
  // after it was queued (the queue holds it while the link is down).
  if (up && triedConnection_ == kNoConnection) triedConnection_ = link->connectionCount();
  if (now() - startTime <= kReplyWaitSeconds) return;
  unschedule(kLoginKey);
  // That connection has closed since, and the answer went with it: the new
  // connection gets a try of its own now rather than a give-up.
  if (up && link->connectionCount() != triedConnection_) return startLogin(false);
  offerRetryWithMessage();
  schedule([this](float dt) { checkNetwork(dt); }, kNetKey);
}

void AutoLogin::onTryAgain(cocos2d::Ref*) {
  // Pointing the link back at the default server would cut the try under
  // way off from its reply, and its relogin would be followed by a second.
  if (isScheduled(kLoginKey)) return;
  oops_.close();
  ServerChangeMgr::getInstance()->resetToDefaultServer();
  startLogin(true);
}

void AutoLogin::sendRelogin() {
  awaitReply();
  Json::Value body;
  body["publicKey"] = getUserDefaultString("publicKey");
  body["userId"] = userId;
  body["token"] = token;
  body["mode"] = mode;
  AccountData::getInstance()->setAESKey(hexStringToBytes(token));
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_USER_RELOGIN, 0, jsonToString(body), kModeRsa, kServerAddrId);
  triedConnection_ = kNoConnection;
}

void AutoLogin::backToLoginScreen(cocos2d::Ref*) {
  loginMode = mode;
  cocos2d::Director::getInstance()->replaceScene(LoginScene::createScene());
}

void AutoLogin::giveUp(const std::string& message) {
  // The server refused the saved session: no connection brings it back.
  unschedule(kLoginKey);
  unschedule(kNetKey);
  oops_.close();
  LoadingLayer::hide();
  PopListView::showMessage(message, "", [this](cocos2d::Ref* sender) { backToLoginScreen(sender); });
}

void AutoLogin::onEvent(EventCustonServerFrame* frame) {
  // The lookup names the host the saved token goes to: only the server's
  // own answer may name it, never a frame relayed from another address.
  if (!frame || frame->getSender() != kServerAddrId) return;
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) return handleNetError(frame);
  if (frame->getType() != 1) return;
  if (frame->getCmd() != FRAME_CMD_SERVER_LOOKUP && frame->getCmd() != FRAME_CMD_USER_RELOGIN) return;
  std::string text = frame->getBody();
  Json::Value reply = stringToJson(text);
  if (frame->getCmd() == FRAME_CMD_SERVER_LOOKUP) return onLookupReply(reply);
  onReloginReply(text, reply);
}

void AutoLogin::onLookupReply(const Json::Value& reply) {
  const Json::Value& info = member(reply, "serverInfo");
  if (!jsonfields::isStatusOk(reply) || !info.isObject()) return giveUp(getText(reply, "message"));
  ServerChangeMgr::getInstance()->switchServer(getText(info, "server_ip"), getInt(info, "server_port") & 0xFFFF);
  sendRelogin();
}

void AutoLogin::onReloginReply(const std::string& text, const Json::Value& reply) {
  LoadingLayer::hide();
  if (jsonfields::isStatusOk(reply)) {
    // Whatever the completion shows stays; a late Try Again over it, or a
    // try of the link's next connection, would sign in a second time.
    unschedule(kLoginKey);
    unschedule(kNetKey);
    oops_.close();
    completeLogin(text, reply, LoginRoad::kAutoLogin, [this] { backToLoginScreen(this); });
    return;
  }
  if (jsonfields::has(reply, "server_ip")) {
    std::string host = getText(reply, "server_ip");
    int port = getInt(reply, "server_port") & 0xFFFF;
    ServerChangeMgr::getInstance()->switchServer(host, port);
    sendRelogin();
    // Stored at once: a crash before the next flush must not send the next
    // start to the old server.
    cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
    settings->setStringForKey("AppserverIp", host);
    settings->setIntegerForKey("AppserverPort", port);
    settings->flush();
    return;
  }
  if (getInt(reply, "code") == kCodeSessionRefused) return giveUp(getText(reply, "message"));
}
