/*
 * Signs a user in through a provider's web page and then through the gateway. Control runs as a
 * chain of scheduler keys: wait for the web base, open the browser, poll the global
 * socialSignInCallback, send the lookup, and on its reply switch server and send the login. The
 * text sent back by the browser must carry the random state made in initWithPage before its type
 * and uuid are used. Failures end in one of two ways: giveUp keeps the screen and offers "Try
 * Again", while failAndReturnToLogin shows a message that leads to the login screen. Each timer
 * must be unscheduled by its key once its wait is decided, since it would otherwise fire again on
 * the next frame.
 */
#include "account/OauthLogin.h"

#include <ctime>

#include "PlatformHooks.h"
#include "account/AccountTextIds.h"
#include "account/LoginCompletion.h"
#include "core/base/AppValues.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/TextOps.h"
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
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"

namespace {

// These numbers are text ids for getLangString, so they must match the language tables.
constexpr int kTextErrorToken = 128;
constexpr int kTextNetworkError = 133;
constexpr int kTextOauthFailed = 496;
constexpr int kNonceBytes = 16;
// Sixteen bytes give a 128-bit AES key, which bytesToHexString writes as 32 digits.
constexpr int kTokenBytes = 16;
constexpr int kConnected = 1;

using Clock = int64_t (*)();
// Null means the real time() is used; now() checks this on each call, so a test can swap the clock
// at any moment.
Clock testClock = nullptr;

void goToLogin() { GlobalMethod::getInstance()->goToLogin(); }

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 character becomes several %XX groups. For example "a
// b/" gives "a+b%2F": the slash is 0x2F, whose high half 2 and low half 15 pick "2" and "F".
std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Three output characters per byte is the worst case, so the string never has to grow inside the
  // loop.
  out.reserve(text.size() * 3);
  // The byte must be unsigned: as a signed char, a value above 0x7F would be negative and c >> 4
  // would index before the hex table.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Splits at "&" and then at the first "=", so a value may itself contain "=": "state=a=b" gives
// "a=b". Names may come in any order, unknown ones are skipped, and the last of a repeated name
// wins. Values are kept as they stand, without percent decoding.
OauthLogin::Callback OauthLogin::parseCallback(const std::string& text) {
  Callback result;
  for (const std::string& piece : splitString(text, "&")) {
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    std::string name = piece.substr(0, eq);
    std::string value = piece.substr(eq + 1);
    if (name == "type") {
      result.type = value;
    } else if (name == "uuid") {
      result.uuid = value;
    } else if (name == "state") {
      result.state = value;
      // Tells an empty "state=" from a text that has no state at all; pollCallback asks for both
      // the flag and a matching value.
      result.hasState = true;
    }
  }
  return result;
}

void OauthLogin::setClockForTest(int64_t (*now)()) { testClock = now; }

int64_t OauthLogin::now() { return testClock ? testClock() : static_cast<int64_t>(time(nullptr)); }

cocos2d::Scene* OauthLogin::createScene(const std::string& pagePath) {
  OauthLogin* layer = create(pagePath);
  if (!layer) return nullptr;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(layer);
  return scene;
}

// The usual cocos2d two-step creation: on success the layer is autoreleased, so the caller must
// add it to a parent to keep it. On failure it is deleted here, which is harmless for a null
// pointer.
OauthLogin* OauthLogin::create(const std::string& pagePath) {
  auto* layer = new (std::nothrow) OauthLogin();
  if (layer && layer->initWithPage(pagePath)) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool OauthLogin::initWithPage(const std::string& pagePath) {
  if (!cocos2d::ui::Layout::init()) return false;
  setName("OauthLogin");
  // The callback must echo a value only this screen knows, so a sign-in
  // started elsewhere (a forged callback) cannot complete here.
  stateNonce_ = bytesToHexString(makeRandomBytes(kNonceBytes));
  // Only the path and query are known here, such as "/auth/google?state=" and the nonce. The web
  // base goes in front later, in startLoading or checkUrl.
  page_ = pagePath + "?state=" + urlEncode(stateNonce_);
  buildView();
  return true;
}

void OauthLogin::buildView() {
  cocos2d::Size size = designSize;
  setContentSize(size);
  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  background->setContentSize(size);
  background->ignoreContentAdaptWithSize(false);
  addChild(background, -1);

  auto* logo = cocos2d::ui::ImageView::create("logoLong-iphone.png");
  logo->setName("logo");
  logo->setPosition(cocos2d::Vec2(size.width / 2, size.height - 250 * heightScale - logo->getContentSize().height / 2));
  addChild(logo);

  loadingText_ = cocos2d::ui::Text::create(getLangString(kTextLoading), uiFontName, 32);
  loadingText_->setName("loading");
  loadingText_->setTextColor(whiteColor4);
  loadingText_->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2 + 80));
  addChild(loadingText_);

  tryAgainButton_ = cocos2d::ui::Button::create("Login_Submit_button.png");
  tryAgainButton_->setName("tryAgain");
  tryAgainButton_->setTitleText(getLangString(kTextTryAgain));
  tryAgainButton_->setTitleFontName(uiFontName);
  tryAgainButton_->setTitleFontSize(32);
  cocos2d::Size button = tryAgainButton_->getContentSize();
  tryAgainButton_->setPosition(
      cocos2d::Vec2(size.width - 100 - button.width / 2, 190 * heightScale + button.height / 2));
  // A retry reuses type_ and uuid_ from the accepted callback, so the user need not go through the
  // browser again. The button is shown only after those two are set.
  tryAgainButton_->addClickEventListener([this](cocos2d::Ref*) { sendLookup(true); });
  tryAgainButton_->setVisible(false);
  tryAgainButton_->setEnabled(false);
  addChild(tryAgainButton_);
}

void OauthLogin::onEnter() {
  cocos2d::ui::Layout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  scheduleOnce([this](float) { startLoading(); }, kStartDelay, "startLoading");
}

// Undoes what the screen did to shared state: the focus callback on the view, the global
// isInBackground mark and the event listener.
void OauthLogin::onExit() {
  watchWindowFocus(false);
  // Whoever shows the next screen has the user in front of the window.
  if (awaitingReturn_) isInBackground = false;
  awaitingReturn_ = false;
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  cocos2d::ui::Layout::onExit();
}

void OauthLogin::startLoading() {
  if (webBaseUrl.empty()) {
    urlWait_ = kUrlWait;
    LoadingLayer::show(true, true, kOverlaySeconds);
    // Without an interval the check runs on every frame, until checkUrl unschedules itself.
    schedule([this](float dt) { checkUrl(dt); }, "checkUrl");
    return;
  }
  page_ = webBaseUrl + page_;
  openAuthPage();
}

// Counts urlWait_ down by the frame time, so the limit is 60 seconds of running frames and not of
// wall clock time.
void OauthLogin::checkUrl(float dt) {
  if (webBaseUrl.empty()) {
    urlWait_ -= dt;
    if (urlWait_ >= 0) return;
    urlWait_ = kUrlWait;
    unschedule("checkUrl");
    failAndReturnToLogin(getLangString(kTextNetworkError));
    return;
  }
  // The base may be put in front only once, so the key is unscheduled in this same call; another
  // run would prefix the address again.
  page_ = webBaseUrl + page_;
  LoadingLayer::hide();
  unschedule("checkUrl");
  openAuthPage();
}

void OauthLogin::openAuthPage() {
  cocos2d::Application* app = cocos2d::Application::getInstance();
  if (!app || !app->openURL(page_)) {
    // Without a browser nothing would ever bring the user back: say so now
    // rather than wait for a return that cannot come.
    cocos2d::log("OauthLogin: the sign-in page could not be opened");
    failAndReturnToLogin(getLangString(kTextOauthFailed));
    return;
  }
  // The poll starts only after the browser has opened, so the failure path above leaves no timer
  // behind.
  schedule([this](float dt) { pollCallback(dt); }, "oauth");
  foregroundTime_ = 0;
  // isInBackground is global, while awaitingReturn_ records that this screen set it. pollCallback
  // and onExit use that record to clear only their own mark.
  isInBackground = true;
  awaitingReturn_ = true;
  watchWindowFocus(true);
  schedule([this](float dt) { checkBackground(dt); }, "background");
}

// The browser takes the focus without minimising this window; the user's
// way back is the window's focus, which therefore counts as the return to
// the foreground.
void OauthLogin::watchWindowFocus(bool on) {
  cocos2d::GLView* view = cocos2d::Director::getInstance()->getOpenGLView();
  if (!view) return;
  if (!on) {
    view->setWindowFocusCallback(nullptr);
    return;
  }
  // The callback captures nothing and touches only the global flag, so it does not depend on this
  // screen's lifetime.
  view->setWindowFocusCallback([](bool focused) {
    if (focused) isInBackground = false;
  });
}

// Time is added up only while the program is in front. The grace gives the callback text a moment
// to arrive after the user returns: with frames of 0.4 seconds the sum goes 0.4, 0.8, 1.2, and the
// third frame ends the wait.
void OauthLogin::checkBackground(float dt) {
  if (isInBackground) return;
  foregroundTime_ += dt;
  if (foregroundTime_ <= kForegroundGrace) return;
  unschedule("background");
  LoadingLayer::hide();
  // Unread callback text or values already taken mean the sign-in is under way, so only a return
  // with nothing at all counts as failed.
  if (socialSignInCallback.empty() && type_.empty() && uuid_.empty()) {
    failAndReturnToLogin(getLangString(kTextOauthFailed));
  }
}

void OauthLogin::pollCallback(float) {
  if (socialSignInCallback.empty()) return;
  unschedule("background");
  // The platform hands the callback over when the browser returns to us.
  if (awaitingReturn_) isInBackground = false;
  awaitingReturn_ = false;
  Callback callback = parseCallback(socialSignInCallback);
  // Emptying the global text makes this callback count once; the next frame's poll then returns at
  // its first line.
  socialSignInCallback.clear();
  bool ours = callback.hasState && callback.state == stateNonce_;
  if (!ours) cocos2d::log("OauthLogin: callback without this sign-in's state refused");
  // A callback that is not ours leaves both values empty, so it takes the same failure path as one
  // with missing fields.
  type_ = ours ? callback.type : "";
  uuid_ = ours ? callback.uuid : "";
  if (!type_.empty() && !uuid_.empty()) {
    unschedule("oauth");
    sendLookup(true);
    return;
  }
  LoadingLayer::hide();
  failAndReturnToLogin(getLangString(kTextOauthFailed));
}

std::string OauthLogin::lookupBody() const {
  Json::Value body(Json::objectValue);
  body["publicKey"] = getUserDefaultString("publicKey");
  body["type"] = type_;
  body["uuid"] = uuid_;
  return jsonToString(body);
}

// Sends the lookup if the link is up. If it is down, showIfDown decides between waiting under
// "net" and offering the button at once. checkNetwork passes false when the link has come up, so a
// link lost again right then does not start a second wait.
void OauthLogin::sendLookup(bool showIfDown) {
  LoadingLayer::show(true, false, kOverlaySeconds);
  loadingText_->setVisible(true);
  tryAgainButton_->setVisible(false);
  tryAgainButton_->setEnabled(false);
  if (GatewayLinkPort::get()->getConnectState() == kConnected) {
    // Both watchdogs measure from startTime_. "net" has been unscheduled before "login" starts, so
    // each gets its full time.
    startTime_ = now();
    // This one watchdog covers the lookup and the login together: onLookupReply does not restart
    // the clock when it goes on to sendLogin.
    schedule([this](float dt) { checkLoginTimeout(dt); }, "login");
    // The lookup belongs to the default server; the reset also drops its
    // key and queue, so nothing goes out under another server's key.
    ServerChangeMgr* queue = ServerChangeMgr::getInstance();
    queue->resetToDefaultServer();
    queue->addRequest(FRAME_CMD_SERVER_LOOKUP, 0, lookupBody(), GatewayFrame::kModeRsa,
                      GatewayFrame::kServerAddrId);
    return;
  }
  if (showIfDown) {
    startTime_ = now();
    schedule([this](float dt) { checkNetwork(dt); }, "net");
    return;
  }
  LoadingLayer::hide();
  loadingText_->setVisible(false);
  tryAgainButton_->setVisible(true);
  tryAgainButton_->setEnabled(true);
}

void OauthLogin::checkNetwork(float) {
  if (GatewayLinkPort::get()->getConnectState() == kConnected) {
    unschedule("net");
    sendLookup(false);
    return;
  }
  // The clock counts whole seconds and the test is strict: with a start at 100 the wait still
  // holds at 115 and ends at 116.
  if (now() - startTime_ > kNetWait) giveUp("net");
}

void OauthLogin::checkLoginTimeout(float) {
  if (now() - startTime_ > kLoginWait) giveUp("login");
}

// The key names the watchdog that ran out. It must be stopped first, or the message would be shown
// again on every frame.
void OauthLogin::giveUp(const std::string& key) {
  unschedule(key);
  LoadingLayer::hide();
  loadingText_->setVisible(false);
  tryAgainButton_->setVisible(true);
  tryAgainButton_->setEnabled(true);
  PopListView::showMessage(getLangString(kTextOops), "", nullptr);
}

// The button handler calls only goToLogin and captures nothing, so it stays valid even if this
// screen is gone by then.
void OauthLogin::failAndReturnToLogin(const std::string& message) {
  LoadingLayer::hide();
  PopListView::showMessage(message, "", [](cocos2d::Ref*) { goToLogin(); });
}

void OauthLogin::sendLogin(const std::string& type, const std::string& uuid) {
  if (loginMode == 0) {
    LoadingLayer::hide();
    PopListView::showMessage(getLangString(kTextAlert), getLangString(kTextModeError), nullptr);
    return;
  }
  std::string token = makeRandomBytes(kTokenBytes);
  Json::Value body(Json::objectValue);
  body["publicKey"] = getUserDefaultString("publicKey");
  body["type"] = type;
  body["uuid"] = uuid;
  body["timezone"] = getInfoString();
  body["mode"] = loginMode;
  body["token"] = bytesToHexString(token);
  // The raw bytes become the session key here, while the request carries them as hex under RSA
  // mode. The key is set before the request is queued, so it is in place when the reply comes.
  AccountData::getInstance()->setAESKey(token);
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_SOCIAL_LOGIN, 0, jsonToString(body), GatewayFrame::kModeRsa,
                                             -1);
}

void OauthLogin::onEvent(EventCustonServerFrame* frame) {
  // The lookup names the host this PC signs in on: only the server's own
  // answer counts, never a frame relayed from another address.
  if (!frame || frame->getType() != 1 || frame->getSender() != GatewayFrame::kServerAddrId) return;
  if (frame->getCmd() == FRAME_CMD_SERVER_LOOKUP) {
    onLookupReply(stringToJson(frame->getBody()));
  } else if (frame->getCmd() == FRAME_CMD_SOCIAL_LOGIN) {
    onLoginReply(frame->getBody(), stringToJson(frame->getBody()));
  }
}

void OauthLogin::onLookupReply(const Json::Value& reply) {
  const Json::Value& server = jsonfields::member(reply, "serverInfo");
  if (!jsonfields::isStatusOk(reply) || !server.isObject()) {
    unschedule("login");
    failAndReturnToLogin(jsonfields::getText(reply, "message"));
    return;
  }
  std::string type = jsonfields::getText(reply, "type");
  std::string uuid = jsonfields::getText(reply, "uuid");
  if (type.empty() || uuid.empty()) {
    unschedule("login");
    cocos2d::log("error 3948");
    failAndReturnToLogin(getLangString(kTextErrorToken));
    return;
  }
  // Keeps the low 16 bits, the range of a port: 8080 stays 8080, while 65537 becomes 1.
  int port = jsonfields::getInt(server, "server_port") & 0xFFFF;
  // The switch must come before sendLogin, so that the login is queued for the named server. It
  // uses the type and uuid from the reply; type_ and uuid_ stay unchanged for a retry.
  ServerChangeMgr::getInstance()->switchServer(jsonfields::getText(server, "server_ip"), port);
  sendLogin(type, uuid);
}

void OauthLogin::onLoginReply(const std::string& payload, const Json::Value& reply) {
  // A reply ends the wait: a watchdog left running would later put "Try
  // Again" over the outcome.
  unschedule("login");
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(reply)) {
    failAndReturnToLogin(jsonfields::getText(reply, "message"));
    return;
  }
  // A refused or failed completion has logged out already; its message
  // leads back to the login screen.
  completeLogin(payload, reply, LoginRoad::kSocial, [] { goToLogin(); });
}
